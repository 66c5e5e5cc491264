// Waiting while window messages are processed.
#pragma once
#include <cstdint>
#include <string>

namespace zel {

// Waits ms milliseconds in steps of 10 ms, processing window messages after
// each step.
void WaitMilliseconds(int16_t ms);

// Starts a command line with a window style and waits for its end, polling
// every 500 ms; false when it could not be started.
bool ShellAndWait(const std::string& commandLine, int windowStyle);
// The same for a command line that carries a secret (see proc::StartCommand).
bool ShellAndWait(const std::string& commandLine, int windowStyle, const std::string& secret);

}  // namespace zel
