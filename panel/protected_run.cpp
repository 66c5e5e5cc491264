#include "panel/protected_run.h"

#include "copyjobs/keep.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "startup/install_history.h"
#include "startup/logging.h"
#include "startup/settings.h"

namespace zel {

namespace {

// Below the Brevant folder: the first versions of the files a run replaces.
const char kKeepFolder[] = "zelname.keep\\";

// Room for what the run writes besides the staged files: the assembled
// configuration files and a temporary copy of the file being replaced.
constexpr uint64_t kSpareBytes = 4u << 20;

std::string g_runJob;

void CheckNeeds(const std::string& B, const InstallNeeds& needs) {
  const std::string drive = files::FolderExists(WithoutBackslash(needs.target)) ? needs.target : B;
  uint64_t free = 0;
  if (!files::FreeSpace(WithoutBackslash(drive), free))
    throw Failure(LastErrorText() + " (" + drive + ")");
  const uint64_t needed = needs.bytes + kSpareBytes;
  if (free < needed)
    throw Failure("Not enough space on " + drive + ": " + std::to_string(needed) +
                  " bytes needed, " + std::to_string(free) + " free");
  for (const std::string& folder : needs.writable) {
    if (!files::FolderExists(WithoutBackslash(folder))) continue;
    const std::string probe = folder + "zelname.probe";
    if (!files::WriteAll(probe, "") || !files::DeleteFile(probe))
      throw Failure("Cannot write to " + folder + ": " + LastErrorText());
  }
}

}  // namespace

std::string KeepFolder(const std::string& B) { return WithBackslash(B) + kKeepFolder; }

uint64_t TreeBytes(const std::string& folder) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(WithoutBackslash(folder), entries)) return 0;
  uint64_t bytes = 0;
  for (const files::Entry& e : entries)
    bytes += (e.attributes & files::kDirectory) ? TreeBytes(WithBackslash(folder) + e.name) : e.size;
  return bytes;
}

uint64_t FileBytes(const std::string& path) {
  uint64_t size = 0;
  return files::GetSize(path, size) ? size : 0;
}

void SetRunJob(const std::string& job) { g_runJob = job; }

const std::string& RunJob() { return g_runJob; }

void BeginProtectedRun(const std::string& B, const InstallNeeds& needs) {
  const std::string K = KeepFolder(B);
  const keep::Record left = keep::ReadRecord(K);
  if (left.exists && left.job != g_runJob && left.drop) {
    // Another job's run ended well and could not drop its keep folder.
    LogLine("BeginProtectedRun(): " + K + " of the installation job " + left.job +
            " ended well and is dropped now");
    if (!keep::Discard(K))
      throw Failure("The keep folder " + K + " of an earlier installation cannot be removed: " +
                    LastErrorText());
  } else if (left.exists) {
    // The panel as it was before a run that was cut off, or before a failed
    // run that could not put back all it had replaced: this one starts from
    // there.
    if (left.job != g_runJob)
      LogLine("BeginProtectedRun(): " + K + " holds what the installation job " +
              (left.job.empty() ? std::string("(unknown)") : left.job) +
              " replaced and did not put back; it is put back now");
    if (!keep::Restore(B, K))
      throw Failure("Files of an earlier run could not be put back from " + K + ": " +
                    LastErrorText());
  }
  if (!keep::Discard(K))
    throw Failure("The keep folder " + K + " cannot be removed: " + LastErrorText());
  CheckNeeds(B, needs);
  // Without a keep folder of its own the run keeps nothing: it changes nothing.
  if (!keep::Create(K, g_runJob))
    throw Failure("Cannot make the keep folder " + K + ": " + LastErrorText());
}

void StartKeeping(const std::string& B) { keep::Start(B, KeepFolder(B)); }

void StopKeeping() { keep::Stop(); }

void PutBackKept(const std::string& B, const std::string& label) {
  const std::string K = KeepFolder(B);
  LogLine(label + ": errors occured, the replaced files are put back");
  const bool restored = keep::Restore(B, K);
  // History: how the job's run ended.
  history::NoteOutcome(restored ? history::kFailedPutBack : history::kFailedNotPutBack);
  if (!restored)
    throw Failure("Not every replaced file could be put back from " + K +
                  " (they stay there for the next installation run): " + LastErrorText());
}

void DropKept(const std::string& B) {
  const std::string K = KeepFolder(B);
  if (!keep::Discard(K))
    throw Failure("The kept files in " + K + " cannot be dropped (" + LastErrorText() +
                  "); the next installation run drops them");
}

void DropKeptAfterMainInstallation(const std::string& B) {
  // Once the main installation is done, the keep folder is this job's.
  const keep::Record left = keep::ReadRecord(KeepFolder(B));
  if (!left.exists) {
    // What a drop cut off left below its new name.
    keep::Discard(KeepFolder(B));
    return;
  }
  if (left.putBack) {
    LogLine("DropKeptAfterMainInstallation(): " + KeepFolder(B) +
            " holds files that are still to be put back; the next installation run does it");
    return;
  }
  DropKept(B);
}

void EndProtectedRun(const std::string& B, bool errors, const std::string& label) {
  StopKeeping();
  if (errors)
    PutBackKept(B, label);
  else
    DropKept(B);
}

}  // namespace zel
