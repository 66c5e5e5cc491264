// Files that an installation deletes or replaces below a folder stay
// recoverable in a keep folder on the same drive until the run has ended
// without errors. A failed run, or one that was cut off and runs again,
// puts them back first.
#pragma once
#include <string>

namespace zel::keep {

// From now on, the first version of every file below root (a folder with
// its trailing backslash) that this process changes is kept in keepFolder:
// moved there when the copy-job engine replaces or deletes it, copied there
// before any other change. Files kept by a run that was cut off count as
// first versions.
void Start(const std::string& root, const std::string& keepFolder);
// Ends keeping; what was kept stays where it is.
void Stop();
// While paused, changes are not kept: the records a run makes of the panel
// as it found it (backups, markers) must outlive a put-back.
void Pause(bool paused);

// Before the engine deletes or replaces a file below the root: it moves
// into the keep folder when no version of it is kept yet. True when it
// moved (the name is free then). Read-only files stay: their refusal is
// the caller's.
bool MoveBeforeReplace(const std::string& path);

// Puts every kept file back below root, over what is there now, and removes
// the keep folder. False when a file could not be put back (it then stays
// in the keep folder for the next try).
bool Restore(const std::string& root, const std::string& keepFolder);
// Drops what was kept: the folder is renamed at once, so that a run cut
// off while deleting it never restores a part of it.
void Discard(const std::string& keepFolder);

}  // namespace zel::keep
