/*
 * Keeps the first version of each file below a root in a keep folder until the run is over. Start
 * records what the keep folder already holds as upper-case paths in one shared state. It also
 * installs a before-change hook that copies a file there before its first change.
 * MoveBeforeReplace instead moves the file there when the engine replaces or deletes it. Create
 * builds a keep folder under a temporary name and renames it into place, Restore moves its
 * contents back over the root, and Discard renames it aside before deleting it. Restore and
 * Discard mark the record when they cannot finish.
 */
#include "copyjobs/keep.h"

#include <unordered_set>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "startup/settings.h"

namespace zel::keep {

namespace {

// Shared by the hook and the public calls. Start and Stop reset it as a whole.
struct Keeping {
  std::string root;    // with backslash
  std::string folder;  // with backslash
  // Upper-case paths (below the root) whose first version is kept.
  std::unordered_set<std::string> kept;
  // Only KeptPath reads this, so while it is set neither the hook nor MoveBeforeReplace keeps
  // anything.
  bool paused = false;
};
Keeping g_keep;

// Where the first version of a file goes; "" for files that are not kept.
std::string KeptPath(const std::string& path) {
  // Prefixes match without case. Paths inside the keep folder are excluded, so its own copies are
  // never kept again.
  if (g_keep.paused || g_keep.root.empty() || !StartsWithNoCase(path, g_keep.root)) return "";
  if (StartsWithNoCase(path, g_keep.folder)) return "";
  return g_keep.folder + path.substr(g_keep.root.size());
}

// Creates each missing folder above file, parents first by recursion. It returns false for a path
// with no backslash. A create that fails but leaves the folder existing still counts as success.
bool CreateFolders(const std::string& file) {
  size_t slash = file.find_last_of('\\');
  if (slash == std::string::npos) return false;
  std::string folder = file.substr(0, slash);
  if (files::FolderExists(folder)) return true;
  if (!CreateFolders(folder)) return false;
  return files::CreateFolder(folder) || files::FolderExists(folder);
}

// Only the record at the top level (rel empty) is skipped. A file of that name deeper down is an
// ordinary kept file.
bool IsRecord(const std::string& rel, const std::string& name) {
  return rel.empty() && EqualNoCase(name, kRecordFile);
}

// Rebuilds the kept set from what a cut-off run left: a file at folder\rel counts as root plus
// rel, so the hook does not keep that path a second time.
void Remember(const std::string& folder, const std::string& rel) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return;
  for (const files::Entry& e : entries) {
    if (IsRecord(rel, e.name)) continue;
    if (e.attributes & files::kDirectory)
      Remember(folder + "\\" + e.name, rel + e.name + "\\");
    else
      g_keep.kept.insert(Upper(g_keep.root + rel + e.name));
  }
}

// Failures are ignored. Attributes are set to normal first so that a read-only attribute does not
// stop the delete.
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

// Walks the keep folder depth-first, recreating missing folders and moving each file over its
// counterpart below target. A failure is remembered but the walk goes on, so as much as possible
// goes back. The folder is removed only when everything moved.
bool PutBack(const std::string& kept, const std::string& target, bool top) {
  bool ok = true;
  std::vector<files::Entry> entries;
  if (!files::ListFolder(kept, entries)) return false;
  for (const files::Entry& e : entries) {
    std::string from = kept + "\\" + e.name, to = target + "\\" + e.name;
    if (top && EqualNoCase(e.name, kRecordFile)) continue;
    if (e.attributes & files::kDirectory) {
      if (!files::FolderExists(to) && !files::CreateFolder(to)) ok = false;
      if (!PutBack(from, to, false)) ok = false;
      continue;
    }
    uint32_t a = 0;
    // A read-only target is made writable first so the overwriting move can replace it.
    if (files::GetAttributes(to, a) && (a & files::kReadOnly))
      files::SetAttributes(to, a & ~uint32_t(files::kReadOnly));
    if (!files::MoveFile(from, to, true)) ok = false;
  }
  if (ok) {
    // The record goes last: a folder without it would belong to no job.
    if (top) files::DeleteFile(kept + "\\" + kRecordFile);
    files::RemoveFolder(kept);
  }
  return ok;
}

// Keeps the first version of a file by copy (it is changed in place, or
// moved somewhere the run does not follow). False, with the error, when it
// cannot be kept: the change is refused then.
bool CopyFirstVersion(const std::string& path) {
  std::string kept = KeptPath(path);
  if (kept.empty()) return true;
  std::string key = Upper(path);
  // The hook runs inside the change's own call, so every path that succeeds restores the caller's
  // last error.
  uint32_t code = LastErrorCode();
  if (g_keep.kept.count(key) || !files::FileExists(path)) {
    SetLastErrorCode(code);
    return true;
  }
  // On failure the error of the create or copy stays set, and the change is refused with it.
  if (!CreateFolders(kept) || !files::CopyFile(path, kept, true)) return false;
  g_keep.kept.insert(key);
  SetLastErrorCode(code);
  return true;
}

std::string RecordPath(const std::string& keepFolder) {
  return WithBackslash(keepFolder) + kRecordFile;
}

}  // namespace

bool Create(const std::string& keepFolder, const std::string& job) {
  const std::string folder = WithoutBackslash(keepFolder);
  // The folder is built under .new and renamed into place, so a cut-off run leaves either no keep
  // folder or one that has its record. A leftover .new is removed first.
  const std::string part = folder + ".new";
  if (files::FolderExists(part)) RemoveTree(part);
  if (!files::CreateFolder(part)) return false;
  if (!profile::WriteString("Keep", "Job", job, RecordPath(part)) ||
      !files::MoveFile(part, folder, false)) {
    // The error is saved across the cleanup, which would otherwise overwrite it.
    uint32_t code = LastErrorCode();
    RemoveTree(part);
    SetLastErrorCode(code);
    return false;
  }
  return true;
}

Record ReadRecord(const std::string& keepFolder) {
  Record r;
  r.exists = files::FolderExists(WithoutBackslash(keepFolder));
  if (!r.exists) return r;
  // Missing keys read as "", so a folder without a record gives job "" with both flags false.
  r.job = ReadIni("Keep", "Job", "", RecordPath(keepFolder));
  r.drop = ReadIni("Keep", "Drop", "", RecordPath(keepFolder)) == "1";
  r.putBack = ReadIni("Keep", "PutBack", "", RecordPath(keepFolder)) == "1";
  return r;
}

void Start(const std::string& root, const std::string& keepFolder) {
  // Resets everything, paused included.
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

Move MoveBeforeReplace(const std::string& path) {
  std::string kept = KeptPath(path);
  if (kept.empty()) return Move::NotKept;
  std::string key = Upper(path);
  if (g_keep.kept.count(key)) return Move::NotKept;
  uint32_t a = 0;
  uint32_t code = LastErrorCode();
  // A missing file, a read-only file or a folder is not moved, and the error from GetAttributes is
  // undone.
  if (!files::GetAttributes(path, a) || (a & (files::kReadOnly | files::kDirectory))) {
    SetLastErrorCode(code);
    return Move::NotKept;
  }
  // The move itself is no change to keep.
  files::SetBeforeChangeHook(nullptr);
  bool moved = CreateFolders(kept) && files::MoveFile(path, kept, false);
  // The hook is reinstalled whether or not the move succeeded.
  files::SetBeforeChangeHook(CopyFirstVersion);
  if (!moved) return Move::Failed;
  g_keep.kept.insert(key);
  return Move::Moved;
}

bool Restore(const std::string& root, const std::string& keepFolder) {
  std::string folder = WithoutBackslash(keepFolder);
  if (!files::FolderExists(folder)) return true;
  if (PutBack(folder, WithoutBackslash(root), true)) return true;
  uint32_t code = LastErrorCode();
  // The write's own result is ignored. PutBack's error is restored after it.
  profile::WriteString("Keep", "PutBack", std::string("1"), RecordPath(folder));
  SetLastErrorCode(code);
  return false;
}

bool Discard(const std::string& keepFolder) {
  std::string folder = WithoutBackslash(keepFolder);
  std::string old = folder + ".old";
  if (files::FolderExists(folder)) {
    if (files::FolderExists(old)) RemoveTree(old);
    // If the rename fails, Drop is written so that ReadRecord reports drop for this folder.
    if (!files::MoveFile(folder, old, false)) {
      uint32_t code = LastErrorCode();
      profile::WriteString("Keep", "Drop", std::string("1"), RecordPath(folder));
      SetLastErrorCode(code);
      return false;
    }
  }
  // What is left of it below its new name is never put back.
  if (files::FolderExists(old)) RemoveTree(old);
  // The function also returns true when there was no folder to drop.
  return true;
}

}  // namespace zel::keep
