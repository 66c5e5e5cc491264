/*
 * Answers questions about running processes from a fresh snapshot taken by proc::ListProcesses on
 * every call. It counts, finds, lists and ends processes whose executable name or path contains a
 * text, ignoring case. When listing does not succeed the snapshot is empty, so callers then see no
 * matching process instead of an error. FillProcessTable turns the snapshot into ProcessInfo rows
 * of id, executable name and full path, which Compare and CompareEx match against each other.
 */
#include "process/process_info.h"

#include "platform/processes.h"
#include "platform/text.h"
#include "startup/conventions.h"

namespace zel {

namespace {

std::vector<proc::ProcessEntry> Snapshot() {
  std::vector<proc::ProcessEntry> list;
  // A partly filled list from a failed listing is thrown away, so callers get a whole snapshot or
  // none.
  if (!OrDefault(false, [&] { return proc::ListProcesses(list); })) list.clear();
  return list;
}

}  // namespace

std::string ExecutableName(const std::string& path) {
  // Only backslashes split: "C:\App\run.exe" gives "run.exe", a path without one comes back whole,
  // and one ending in a backslash gives "".
  size_t p = path.find_last_of('\\');
  return p == std::string::npos ? path : path.substr(p + 1);
}

bool ProcessInfo::Compare(const ProcessInfo& other) const {
  return ProzessID == other.ProzessID && EqualNoCase(ProcessName, other.ProcessName) &&
         EqualNoCase(ProcessDirName, other.ProcessDirName);
}

bool ProcessInfo::CompareEx(const ProcessInfo& other, int16_t flags) const {
  // Flags 0 compare nothing and return true; each selected test runs only while the earlier ones
  // matched.
  if (flags == -1) return Compare(other);
  bool result = true;
  // Contained names run one way: this "note" matches other "Notepad.exe", but folders test whether
  // this folder contains other's.
  if (flags & 1)
    result = (flags & 0x100) ? EqualNoCase(ProcessName, other.ProcessName)
                             : ContainsNoCase(other.ProcessName, ProcessName);
  if (result && (flags & 2))
    result = (flags & 0x200) ? EqualNoCase(ProcessDirName, other.ProcessDirName)
                             : ContainsNoCase(ProcessDirName, other.ProcessDirName);
  if (result && (flags & 4)) result = ProzessID == other.ProzessID;
  return result;
}

int32_t SearchProcessCountNT(const std::string& text) {
  int32_t count = 0;
  for (const proc::ProcessEntry& p : Snapshot())
    if (ContainsNoCase(ExecutableName(p.path), text)) ++count;
  return count;
}

void TerminateFirstMatch(const std::vector<proc::ProcessEntry>& processes, const std::string& text,
                         bool (*terminate)(uint32_t id)) {
  for (const proc::ProcessEntry& p : processes) {
    // Id 0 is never ended; the first match that terminate ends stops the search.
    if (p.id == 0 || !ContainsNoCase(ExecutableName(p.path), text)) continue;
    // One that cannot be ended is passed over, as one that cannot be opened.
    if (OrDefault(false, [&] { return terminate(p.id); })) return;
  }
}

void TerminateProcessByName(const std::string& text) {
  TerminateFirstMatch(Snapshot(), text, [](uint32_t id) { return proc::TerminateProcessById(id, 0); });
}

int32_t FillProcessTable(std::vector<ProcessInfo>& table) {
  table.clear();
  for (const proc::ProcessEntry& p : Snapshot()) {
    ProcessInfo info;
    // The unsigned id is narrowed to the table's signed field.
    info.ProzessID = static_cast<int32_t>(p.id);
    info.ProcessDirName = p.path;
    info.ProcessName = ExecutableName(p.path);
    table.push_back(info);
  }
  return static_cast<int32_t>(table.size());
}

// The first match in snapshot order wins; 0 when nothing matches.
uint32_t FindProcessId(const std::string& text) {
  for (const proc::ProcessEntry& p : Snapshot())
    if (ContainsNoCase(ExecutableName(p.path), text)) return p.id;
  return 0;
}

int32_t ListProcessPaths(const std::string& text, std::string& folder,
                         std::vector<std::string>& list) {
  list.clear();
  std::string wanted = folder;
  // A trailing backslash is dropped, so "C:\App\" and "C:\App" ask for the same folder.
  if (!wanted.empty() && wanted.back() == '\\') wanted.pop_back();
  int32_t inFolder = 0;
  for (const proc::ProcessEntry& p : Snapshot()) {
    // Here text is sought in the whole path, not just the executable name.
    if (!ContainsNoCase(p.path, text)) continue;
    list.push_back(p.path);
    if (!wanted.empty()) {
      std::string dir = p.path.substr(0, p.path.size() - ExecutableName(p.path).size());
      if (!dir.empty() && dir.back() == '\\') dir.pop_back();
      if (StartsWith(dir, "\\??\\")) dir = dir.substr(4);
      if (dir == wanted) ++inFolder;
    }
  }
  // The folder argument is overwritten with the count only when one was given; an empty folder
  // stays empty.
  if (!wanted.empty()) folder = std::to_string(inFolder);
  return static_cast<int32_t>(list.size());
}

}  // namespace zel
