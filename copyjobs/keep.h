// Files that an installation deletes or replaces below a folder stay
// recoverable in a keep folder on the same drive until the run has ended
// without errors. A failed run, or one that was cut off and runs again,
// puts them back first. A keep folder belongs to one installation job: a
// record at its top names the job, and whether what it holds is only to be
// dropped or still to be put back.
#pragma once
#include <string>

namespace zel::keep {

// The record at the top of a keep folder (ini, section "Keep": "Job",
// "Drop" and "PutBack").
inline constexpr char kRecordFile[] = "zelname.job";

// Makes an empty keep folder that belongs to job: it appears whole, with
// its record, or not at all. False, with the error, when it cannot be made
// (a file in its place, a full drive).
bool Create(const std::string& keepFolder, const std::string& job);

// What a keep folder's record says; exists is false without a folder.
struct Record {
  bool exists = false;
  std::string job;    // "" when the record is missing or unreadable
  bool drop = false;  // its run ended well: only to be dropped
  bool putBack = false;  // a put-back was not whole: what is left goes back
};
Record ReadRecord(const std::string& keepFolder);

// From now on, the first version of every file below root (a folder with
// its trailing backslash) that this process changes is kept in keepFolder:
// moved there when the copy-job engine replaces or deletes it, copied there
// before any other change. A change whose first version cannot be kept
// fails and changes nothing. Files kept by a run that was cut off count as
// first versions.
void Start(const std::string& root, const std::string& keepFolder);
// Ends keeping; what was kept stays where it is.
void Stop();
// While paused, changes are not kept: the records a run makes of the panel
// as it found it (backups, markers) must outlive a put-back.
void Pause(bool paused);

enum class Move {
  NotKept,  // nothing to keep (not below the root, kept already, read-only)
  Moved,    // the file is in the keep folder: its name is free
  Failed,   // it had to be kept and could not be: it must not be changed
};
// Before the engine deletes or replaces a file below the root: it moves
// into the keep folder when no version of it is kept yet. Read-only files
// stay: their refusal is the caller's. On Failed the error is set.
Move MoveBeforeReplace(const std::string& path);

// Puts every kept file back below root, over what is there now, and removes
// the keep folder with its record. False when a file could not be put back
// (it then stays in the keep folder, for the next try, with the record
// marked so).
bool Restore(const std::string& root, const std::string& keepFolder);
// Drops what was kept: the folder is renamed at once, so that a run cut
// off while deleting it never restores a part of it. False, with the
// error, when it cannot be renamed; its record is then marked to be
// dropped where it can be, so that no later run puts it back.
bool Discard(const std::string& keepFolder);

}  // namespace zel::keep
