// Processes: the process list, termination, starting command lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel::proc {

struct ProcessEntry {
  uint32_t id = 0;
  std::string path;  // full path of the executable (first module)
};

// Every process that could be opened and whose first module could be read,
// in the order of the system's list.
bool ListProcesses(std::vector<ProcessEntry>& processes);
bool TerminateProcessById(uint32_t id, uint32_t exitCode);

// Window styles of Shell: 0 hidden, 1 normal, 2 minimised, 3 maximised,
// 4 normal without focus, 6 minimised without focus.
// Starts a command line without waiting; pid of the started process. A
// non-empty secret (a password the line carries) is never written into any
// record of the started command.
bool StartCommand(const std::string& commandLine, int windowStyle, uint32_t& pid,
                  const std::string& secret = "");
// True while the process exists (OpenProcess with SYNCHRONIZE succeeds).
bool ProcessExists(uint32_t pid);

}  // namespace zel::proc
