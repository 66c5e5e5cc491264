/*
 * Waits in whole 10 ms steps: 25 ms gives two steps, and under 10 ms gives none.
 */
#include "copyjobs/waiting.h"

#include "platform/clock.h"
#include "platform/forms.h"

namespace zel {

void WaitMilliseconds(int16_t ms) {
  for (int i = 0; i < ms / 10; ++i) {
    clock::SleepMs(10);
    ui::DoEvents();
  }
}

}  // namespace zel
