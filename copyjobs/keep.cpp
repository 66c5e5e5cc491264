#include "copyjobs/keep.h"

#include <unordered_set>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "startup/settings.h"

namespace zel::keep {

namespace {

struct Keeping {
  std::string root;    // with backslash
  std::string folder;  // with backslash
  // Upper-case paths (below the root) whose first version is kept.
  std::unordered_set<std::string> kept;
  bool paused = false;
};
Keeping g_keep;

// Where the first version of a file goes; "" for files that are not kept.
std::string KeptPath(const std::string& path) {
  if (g_keep.paused || g_keep.root.empty() || !StartsWithNoCase(path, g_keep.root)) return "";
  if (StartsWithNoCase(path, g_keep.folder)) return "";
  return g_keep.folder + path.substr(g_keep.root.size());
}

bool CreateFolders(const std::string& file) {
  size_t slash = file.find_last_of('\\');
  if (slash == std::string::npos) return false;
  std::string folder = file.substr(0, slash);
  if (files::FolderExists(folder)) return true;
  if (!CreateFolders(folder)) return false;
  return files::CreateFolder(folder) || files::FolderExists(folder);
}

void Remember(const std::string& folder, const std::string& rel) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return;
  for (const files::Entry& e : entries) {
    if (e.attributes & files::kDirectory)
      Remember(folder + "\\" + e.name, rel + e.name + "\\");
    else
      g_keep.kept.insert(Upper(g_keep.root + rel + e.name));
  }
}

void RemoveTree(const std::string& folder) {
  std::vector<files::Entry> entries;
  if (files::ListFolder(folder, entries)) {
    for (const files::Entry& e : entries) {
      std::string path = folder + "\\" + e.name;
      if (e.attributes & files::kDirectory) {
        RemoveTree(path);
      } else {
        files::SetAttributes(path, files::kNormal);
        files::DeleteFile(path);
      }
    }
  }
  files::RemoveFolder(folder);
}

bool PutBack(const std::string& kept, const std::string& target) {
  bool ok = true;
  std::vector<files::Entry> entries;
  if (!files::ListFolder(kept, entries)) return false;
  for (const files::Entry& e : entries) {
    std::string from = kept + "\\" + e.name, to = target + "\\" + e.name;
    if (e.attributes & files::kDirectory) {
      if (!files::FolderExists(to) && !files::CreateFolder(to)) ok = false;
      if (!PutBack(from, to)) ok = false;
      continue;
    }
    uint32_t a = 0;
    if (files::GetAttributes(to, a) && (a & files::kReadOnly))
      files::SetAttributes(to, a & ~uint32_t(files::kReadOnly));
    if (!files::MoveFile(from, to, true)) ok = false;
  }
  if (ok) files::RemoveFolder(kept);
  return ok;
}

// Keeps the first version of a file by copy (it is changed in place, or
// moved somewhere the run does not follow).
void CopyFirstVersion(const std::string& path) {
  std::string kept = KeptPath(path);
  if (kept.empty()) return;
  std::string key = Upper(path);
  if (g_keep.kept.count(key) || !files::FileExists(path)) return;
  uint32_t code = LastErrorCode();
  if (CreateFolders(kept) && files::CopyFile(path, kept, true)) g_keep.kept.insert(key);
  SetLastErrorCode(code);
}

}  // namespace

void Start(const std::string& root, const std::string& keepFolder) {
  g_keep = Keeping();
  g_keep.root = WithBackslash(root);
  g_keep.folder = WithBackslash(keepFolder);
  Remember(WithoutBackslash(g_keep.folder), "");
  files::SetBeforeChangeHook(CopyFirstVersion);
}

void Stop() {
  files::SetBeforeChangeHook(nullptr);
  g_keep = Keeping();
}

void Pause(bool paused) { g_keep.paused = paused; }

bool MoveBeforeReplace(const std::string& path) {
  std::string kept = KeptPath(path);
  if (kept.empty()) return false;
  std::string key = Upper(path);
  if (g_keep.kept.count(key)) return false;
  uint32_t a = 0;
  uint32_t code = LastErrorCode();
  if (!files::GetAttributes(path, a) || (a & (files::kReadOnly | files::kDirectory))) {
    SetLastErrorCode(code);
    return false;
  }
  // The move itself is no change to keep.
  files::SetBeforeChangeHook(nullptr);
  bool moved = CreateFolders(kept) && files::MoveFile(path, kept, false);
  files::SetBeforeChangeHook(CopyFirstVersion);
  if (moved)
    g_keep.kept.insert(key);
  else
    SetLastErrorCode(code);
  return moved;
}

bool Restore(const std::string& root, const std::string& keepFolder) {
  std::string folder = WithoutBackslash(keepFolder);
  if (!files::FolderExists(folder)) return true;
  return PutBack(folder, WithoutBackslash(root));
}

void Discard(const std::string& keepFolder) {
  std::string folder = WithoutBackslash(keepFolder);
  std::string old = folder + ".old";
  if (files::FolderExists(folder)) {
    if (files::FolderExists(old)) RemoveTree(old);
    if (!files::MoveFile(folder, old, false)) return;
  }
  if (files::FolderExists(old)) RemoveTree(old);
}

}  // namespace zel::keep
