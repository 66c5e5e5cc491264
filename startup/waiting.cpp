/*
 * Waits in 10 ms slices and processes window messages after each slice. It starts a command line
 * and then polls its process every 500 ms through that wait until the process is gone.
 */
#include "startup/waiting.h"

#include "platform/clock.h"
#include "platform/forms.h"
#include "platform/processes.h"
#include "startup/conventions.h"

namespace zel {

void WaitMilliseconds(int16_t ms) {
  // Integer division: 25 ms gives two steps (20 ms), and anything under 10 ms, including negative
  // values, gives no wait at all.
  for (int i = 0; i < ms / 10; ++i) {
    clock::SleepMs(10);
    ui::DoEvents();
  }
}

bool ShellAndWait(const std::string& commandLine, int windowStyle) {
  return ShellAndWait(commandLine, windowStyle, "");
}

bool ShellAndWait(const std::string& commandLine, int windowStyle, const std::string& secret) {
  uint32_t pid = 0;
  if (!OrDefault(false,
                 [&] { return proc::StartCommand(commandLine, windowStyle, pid, secret); }))
    return false;
  while (OrDefault(false, [&] { return proc::ProcessExists(pid); })) WaitMilliseconds(500);
  return true;
}

}  // namespace zel
