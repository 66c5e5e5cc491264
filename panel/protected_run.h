// What an installation does around the changes it makes below the panel
// application's folder: it puts back what a run that was cut off had
// replaced, refuses to begin when the staged files do not fit or the
// target cannot be written, keeps the first version of every file it
// changes, and at its end drops those versions or, after errors, puts them
// back. The project and the runtime system installation share it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

// The keep folder below the Brevant folder B (with its backslash).
std::string KeepFolder(const std::string& B);

// Bytes of the files below a folder, its subfolders included.
uint64_t TreeBytes(const std::string& folder);
// Bytes of one file; 0 when it is missing.
uint64_t FileBytes(const std::string& path);

// What a run needs before it deletes anything: room for `bytes` on the
// drive of `target` (or of B where target does not exist yet), and folders
// (with backslashes; missing ones are passed over) that take a new file.
struct InstallNeeds {
  std::string target;
  uint64_t bytes = 0;
  std::vector<std::string> writable;
};

// The installation job whose run this is (the token of its passed
// delivery check): the keep folder it makes is its own.
void SetRunJob(const std::string& job);
const std::string& RunJob();

// Before the run's first change: a keep folder left behind is put back
// (a run of this job, or another job's run that could not put back all it
// had replaced: logged) or dropped (another job's run that ended well);
// the needs are checked; an empty keep folder of this job is made. Throws
// Failure with the reason when the run must not begin; nothing has been
// changed then (apart from the put-back).
void BeginProtectedRun(const std::string& B, const InstallNeeds& needs);
// From now on the first version of every file below B that the run changes
// is kept.
void StartKeeping(const std::string& B);
// Ends keeping; what was kept stays until it is dropped or put back.
void StopKeeping();
// Puts the kept versions back over what the run left (logged as "<label>:
// errors occured, the replaced files are put back"). Throws Failure when a
// file could not be put back: it stays in the keep folder, which the next
// installation run puts back first.
void PutBackKept(const std::string& B, const std::string& label);
// Drops the kept versions: the run's files stand. Throws Failure when the
// keep folder cannot be dropped (it is then marked so that no run puts it
// back, and the next installation run drops it first).
void DropKept(const std::string& B);
// After the main installation of this job: drops the keep folder that a
// run cut off before it could, unless files in it are still to be put back
// (those are left to the next installation run). Throws Failure as DropKept.
void DropKeptAfterMainInstallation(const std::string& B);
// Ends keeping, then drops the kept versions or, after errors, puts them
// back.
void EndProtectedRun(const std::string& B, bool errors, const std::string& label);

}  // namespace zel
