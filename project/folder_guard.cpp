#include "project/folder_guard.h"

#include <algorithm>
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

std::string IdOf(const std::string& folder) {
  std::vector<std::string> chain;
  return files::FolderChain(folder, chain) && !chain.empty() ? chain.front() : "";
}

// The folders of a tree (links are not followed: a link is compared by
// what it leads to where it is used).
void TreeIds(const std::string& folder, int depth, std::vector<std::string>& ids) {
  std::vector<files::Entry> entries;
  if (depth > 32 || !files::ListFolder(folder, entries)) return;
  for (const files::Entry& e : entries) {
    if (!(e.attributes & files::kDirectory) || (e.attributes & files::kReparsePoint)) continue;
    const std::string sub = folder + "\\" + e.name;
    std::string id = IdOf(sub);
    if (!id.empty()) ids.push_back(id);
    TreeIds(sub, depth + 1, ids);
  }
}

// The nearest folder that exists on the way to full (full itself when it
// exists); "" when none.
std::string NearestExisting(const std::string& full) {
  for (std::string f = full; !f.empty(); f = Parent(f))
    if (files::FolderExists(f)) return f;
  return "";
}

bool Holds(const std::vector<std::string>& ids, const std::string& id) {
  return !id.empty() && std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Whether folder is a runtime delivery: what every delivery holds.
bool HoldsRuntimeDelivery(const std::string& folder) {
  return files::FileExists(folder + "\\zelname.exe") &&
         files::FileExists(folder + "\\oem\\hmi\\hmi.ver");
}

// The refusal when the folder at full is, or lies in, a protected folder by
// what it is (through links, junctions, shares and mapped drives); "" when
// it is none of them.
std::string IdentityProblem(const std::string& name, const std::string& full,
                            const std::string& runtimeFull) {
  const std::string existing = NearestExisting(full);
  if (existing.empty()) return "";
  std::vector<std::string> chain;
  if (!files::FolderChain(existing, chain) || chain.empty())
    return name + " cannot be checked (" + LastErrorText() + ")";
  const bool itself = EqualNoCase(existing, full);
  const std::string how = " (reached through a link, share or mapped drive)";

  for (const std::string& windows : WindowsFolders()) {
    std::string id = IdOf(windows);
    if (!id.empty() && itself && chain.front() == id) return name + " is the Windows folder" + how;
    for (const char* system : kSystemFolders) {
      const std::string folder = windows + "\\" + system;
      std::string sid = IdOf(folder);
      if (sid.empty()) continue;
      if (itself && chain.front() == sid) return name + " is the system folder " + folder + how;
      if (Holds(chain, sid)) return name + " lies in the system folder " + folder + how;
    }
  }

  const std::string runtimeId = IdOf(runtimeFull);
  if (!runtimeId.empty()) {
    if (itself && chain.front() == runtimeId) return name + " is the runtime folder" + how;
    if (Holds(chain, runtimeId))
      return name + " lies inside the runtime folder " + runtimeFull + how;
    // A share onto a folder of the delivery ends at the share's root.
    std::vector<std::string> tree;
    TreeIds(runtimeFull, 0, tree);
    for (const std::string& id : chain)
      if (Holds(tree, id))
        return name + " lies inside the runtime folder " + runtimeFull + how;
  }
  if (itself && HoldsRuntimeDelivery(existing)) return name + " holds a runtime delivery";
  std::vector<std::string> roots;
  files::DriveRootIds(roots);
  if (itself && Holds(roots, chain.front())) return name + " is a drive root" + how;
  return "";
}

}  // namespace

bool ProjectFolderFullPath(const std::string& project, std::string& full) {
  if (Trim(project).empty() || !files::FullPathName(AsUsed(project), full)) return false;
  if (full.empty() || !IsSeparator(full.back())) full += "\\";
  return true;
}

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

  std::string problem = IdentityProblem(name, full, runtimeFull);
  if (!problem.empty()) return problem;

  if (!update) return "";
  if (!files::FolderExists(full)) return name + " does not exist";
  if (!files::FileExists(full + "\\" + kProjectSign))
    return name + " holds no project (it has no " + std::string(kProjectSign) + ")";
  return "";
}

}  // namespace zel
