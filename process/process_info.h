// Counting and ending processes by the name of their executable, matched by
// containment without regard to case.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace zel {

class ProcessInfo {
 public:
  int32_t ProzessID = 0;
  std::string ProcessName;     // executable name
  std::string ProcessDirName;  // full path of the executable

  bool Compare(const ProcessInfo& other) const;
  // flags -1: Compare. Otherwise 1 names, 2 folders, 4 ids; 0x100 names and
  // 0x200 folders equal instead of contained.
  bool CompareEx(const ProcessInfo& other, int16_t flags) const;
};

// The text after the last backslash.
std::string ExecutableName(const std::string& path);

int32_t SearchProcessCountNT(const std::string& text);
// Ends the first process whose executable name contains text.
void TerminateProcessByName(const std::string& text);
// The same over a given list, ending through terminate (true when ended).
void TerminateFirstMatch(const std::vector<proc::ProcessEntry>& processes, const std::string& text,
                         bool (*terminate)(uint32_t id));
int32_t FillProcessTable(std::vector<ProcessInfo>& table);
uint32_t FindProcessId(const std::string& text);
// Adds every path containing text to list; with a folder, hands back in it
// the number of matching processes whose folder equals it.
int32_t ListProcessPaths(const std::string& text, std::string& folder,
                         std::vector<std::string>& list);

}  // namespace zel
