#include "platform/system.h"
#include "startup/main.h"

int main(int argc, char** argv) {
  zel::sys::SetProgramArguments(argc, argv);
  zel::Main(zel::sys::CommandLine());
  return 0;
}
