#include "platform/profile_batch.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"

namespace zel::profile {

namespace {

// As WriteString: a bare file name refers to the Windows folder.
std::string FullName(const std::string& file) {
  if (file.find_first_of("\\/") != std::string::npos) return file;
  if (file.size() >= 2 && file[1] == ':') return file;
  std::string folder = sys::WindowsDirectory();
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder + file;
}

}  // namespace

bool WriteStrings(const std::vector<core::Change>& changes, const std::string& file) {
  if (changes.empty()) return true;
  std::string path = FullName(file);
  std::string bytes;
  bool missing = false;
  if (!files::ReadAll(path, bytes)) {
    if (LastErrorCode() != kErrFileNotFound) return false;  // the read's error stands
    bytes.clear();
    missing = true;
  } else {
    // Each single write would open the file for writing and fail.
    uint32_t attributes = 0;
    if (files::GetAttributes(path, attributes) && (attributes & files::kReadOnly)) {
      SetLastErrorCode(kErrAccessDenied);
      return false;
    }
  }
  // The first single write creates a missing file even when it changes
  // nothing; the later ones then find it.
  bool changed = core::EditAll(bytes, changes);
  return !(changed || missing) || files::WriteAll(path, bytes);
}

}  // namespace zel::profile
