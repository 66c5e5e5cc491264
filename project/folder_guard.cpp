#include "project/folder_guard.h"

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/globals.h"

namespace zel {

namespace {

const char* const kSystemFolders[] = {"system32", "system", "SysWOW64"};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The path as the run will use it: the methods append the backslash, so a
// bare "d:" is the root of d:, not the current folder of that drive.
std::string AsUsed(const std::string& path) {
  std::string t = Trim(path);
  return !t.empty() && IsSeparator(t.back()) ? path : path + "\\";
}

bool IsRoot(const std::string& full) {
  if (full.size() == 3 && full[1] == ':') return true;
  if (!StartsWith(full, "\\\\")) return false;
  size_t server = full.find('\\', 2);
  return server != std::string::npos && full.find('\\', server + 1) == std::string::npos;
}

// The folder that holds full; "" for a root.
std::string Parent(const std::string& full) {
  if (IsRoot(full)) return "";
  size_t cut = full.find_last_of('\\');
  if (cut == std::string::npos) return "";
  std::string parent = full.substr(0, cut);
  return parent.size() == 2 && parent[1] == ':' ? parent + "\\" : parent;
}

// One folder under two full paths: the same text, or (where both exist)
// the same folder reached another way (a share, a linked folder).
bool SameFolder(const std::string& a, const std::string& b) {
  if (EqualNoCase(a, b)) return true;
  std::string idA, idB;
  return files::FolderId(a, idA) && files::FolderId(b, idB) && idA == idB;
}

bool SameOrInside(const std::string& full, const std::string& folder) {
  for (std::string f = full; !f.empty(); f = Parent(f))
    if (SameFolder(f, folder)) return true;
  return false;
}

// The path as given, and its full form where that reads differently.
std::string Named(const std::string& given, const std::string& full) {
  std::string t = Trim(given);
  while (t.size() > 1 && IsSeparator(t.back()) && !IsRoot(t)) t.pop_back();
  return EqualNoCase(t, full) ? given : given + " (" + full + ")";
}

std::vector<std::string> WindowsFolders() {
  std::vector<std::string> out;
  for (const std::string& w : {State().WindowsDir, sys::WindowsDirectory()}) {
    std::string full;
    if (!Trim(w).empty() && files::FullPathName(AsUsed(w), full)) out.push_back(full);
  }
  return out;
}

}  // namespace

std::string ProjectFolderProblem(const std::string& project, const std::string& runtime,
                                 bool update) {
  std::string bare = Trim(project);
  while (!bare.empty() && IsSeparator(bare.back())) bare.pop_back();
  if (bare.empty()) return "no project folder is given";
  std::string full;
  if (!files::FullPathName(AsUsed(project), full))
    return "the project folder " + project + " is no valid path (" + LastErrorText() + ")";
  const std::string name = "the project folder " + Named(project, full);
  if (IsRoot(full)) return name + " is a drive root";

  for (const std::string& windows : WindowsFolders()) {
    if (SameFolder(full, windows)) return name + " is the Windows folder";
    for (const char* system : kSystemFolders) {
      const std::string folder = windows + "\\" + system;
      if (SameFolder(full, folder)) return name + " is the system folder " + folder;
      if (SameOrInside(full, folder)) return name + " lies in the system folder " + folder;
    }
  }

  if (Trim(runtime).empty()) return "no runtime folder is given";
  std::string runtimeFull;
  if (!files::FullPathName(AsUsed(runtime), runtimeFull))
    return "the runtime folder " + runtime + " is no valid path (" + LastErrorText() + ")";
  if (SameFolder(full, runtimeFull))
    return name + " is the runtime folder (the program's own folder)";
  if (SameOrInside(full, runtimeFull))
    return name + " lies inside the runtime folder " + runtimeFull;

  if (!update) return "";
  if (!files::FolderExists(full)) return name + " does not exist";
  if (!files::FileExists(full + "\\" + kProjectSign))
    return name + " holds no project (it has no " + std::string(kProjectSign) + ")";
  return "";
}

}  // namespace zel
