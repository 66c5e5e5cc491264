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

void BeginProtectedRun(const std::string& B, const InstallNeeds& needs) {
  // The panel as it was before a run that was cut off: this one starts
  // from there.
  const std::string K = KeepFolder(B);
  if (!keep::Restore(B, K)) throw Failure("Files of an earlier run could not be put back from " + K);
  keep::Discard(K);
  CheckNeeds(B, needs);
}

void StartKeeping(const std::string& B) { keep::Start(B, KeepFolder(B)); }

void StopKeeping() { keep::Stop(); }

void PutBackKept(const std::string& B, const std::string& label) {
  const std::string K = KeepFolder(B);
  LogLine(label + ": errors occured, the replaced files are put back");
  const bool restored = keep::Restore(B, K);
  // History: how the job's run ended.
  history::NoteOutcome(restored ? history::kFailedPutBack : history::kFailedNotPutBack);
  if (!restored) throw Failure("Not every replaced file could be put back from " + K);
}

void DropKept(const std::string& B) { keep::Discard(KeepFolder(B)); }

void EndProtectedRun(const std::string& B, bool errors, const std::string& label) {
  StopKeeping();
  if (errors)
    PutBackKept(B, label);
  else
    DropKept(B);
}

}  // namespace zel
