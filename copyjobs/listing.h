// The file and folder lists of the progress forms (File1, Dir1): which
// entries they show and in which order.
#pragma once
#include <string>
#include <vector>

#include "platform/files.h"

namespace zel {

// Windows wildcard match without regard to case: "*" any run of characters,
// "?" one character, and a trailing ".*" also matches names without a dot.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Plain files of folder matching pattern, in name order: normal, read-only
// and archive files; hidden ones only with includeHidden; never system files.
// False when the folder cannot be listed.
bool ListFiles(const std::string& folder, const std::string& pattern, bool includeHidden,
               std::vector<std::string>& names);
// Full paths of the subfolders of folder that are not hidden, in name order.
bool ListFolders(const std::string& folder, std::vector<std::string>& paths);

// The same lists from the listings of a run of the copy-job engine: each
// folder is read once and its listing kept until this process changes
// something in it (or something that may change anything: a folder tree
// removed or moved, a program started), or the run ends.
namespace listings {
// The listing of an open folder, or nullptr with the error. Valid until the
// next change or Clear.
const std::vector<files::Entry>* Of(const files::Folder& folder);
// Opens folder and takes its listing.
const std::vector<files::Entry>* Open(const std::string& path, files::Folder& folder);
void Clear();

// Jobs name their folders when they are queued: a listing is dropped once
// the last job that named its folder has run, so that a run over many
// folders keeps only the listings still to be used.
void UsedByJob(const std::string& path, size_t job);
void JobDone(size_t job);
// Clear, and forget the jobs' folders (a new queue).
void Reset();

// The run's own copy into, or delete in, an open folder: its listing is
// brought up to date instead of being read again. Construct before the
// change; call Copied or Deleted after one that took place.
class OwnChange {
 public:
  explicit OwnChange(const files::Folder& folder);
  ~OwnChange();
  OwnChange(const OwnChange&) = delete;
  OwnChange& operator=(const OwnChange&) = delete;
  void Copied(const std::string& name, const files::Entry& source, uint32_t attributes);
  void Deleted(const std::string& name);

 private:
  std::string id_;
};
}  // namespace listings

// The entries of ListFiles' names, in the same order.
std::vector<files::Entry> MatchingFiles(const std::vector<files::Entry>& entries,
                                        const std::string& pattern, bool includeHidden);
// ListFolders from a listing.
std::vector<std::string> FolderPaths(const std::vector<files::Entry>& entries,
                                     const std::string& folder);

}  // namespace zel
