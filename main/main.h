// The entry procedure: sets up the program-wide state and runs one mode.
#pragma once
#include <string>

namespace zel {

// commandLine: the raw command line after the program name.
void Main(const std::string& commandLine);
// The exit code of the run: for a panel list the number of panels that did
// not get their job; else 0.
int ExitCode();

// Pieces of the start-up, exposed for tests.
std::string MakeLogFilePath();
std::string MakeWindowsDir();
// Step 7: COM for the program's thread and the message filter of its
// outgoing calls (texts and time-outs of the busy-server messages).
bool SetUpComCalls();
void RunTaskStop(const std::string& sectionPrefix, const std::string& bootMode,
                 const std::string& endLine);

}  // namespace zel
