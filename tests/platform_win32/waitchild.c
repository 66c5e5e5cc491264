/* Started by the process tests and ended by them; gives up after a minute
   so it never outlives a broken test for long. */
#include <windows.h>

int main(void) {
  Sleep(60000);
  return 0;
}
