// The folder listings of a run of the copy-job engine. The lists
// themselves (which entries, in which order) are platform/folder_lists.h.
#pragma once
#include <string>
#include <vector>

#include "platform/files.h"

namespace zel {

// Each folder a run reads is read once and its listing kept until this
// process changes something in it (or something that may change anything:
// a folder tree removed or moved, a program started), or the run ends.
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

}  // namespace zel
