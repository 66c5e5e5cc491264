#include "platform/profile.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile_core.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zel::profile {

namespace {

// A bare file name refers to the Windows folder; anything with a folder or
// a drive is taken as it is.
std::string FullName(const std::string& file) {
  if (file.find_first_of("\\/") != std::string::npos) return file;
  if (file.size() >= 2 && file[1] == ':') return file;
  std::string folder = sys::WindowsDirectory();
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder + file;
}

const char kUtf16Bom[] = "\xFF\xFE";

// A file saved as Unicode (UTF-16LE with its byte-order mark) is read in the
// ANSI code page and written back as Unicode, as the profile functions do.
struct Encoding {
  bool utf16 = false;
};

bool ReadFile(const std::string& path, std::string& bytes, Encoding& encoding) {
  if (!files::ReadAll(path, bytes)) return false;
  encoding.utf16 = bytes.compare(0, 2, kUtf16Bom, 2) == 0;
  if (encoding.utf16) bytes = Utf16LeToAnsi(bytes.substr(2));
  return true;
}

bool WriteFile(const std::string& path, const std::string& bytes, const Encoding& encoding) {
  if (!encoding.utf16) return files::WriteAll(path, bytes);
  return files::WriteAll(path, std::string(kUtf16Bom, 2) + AnsiToUtf16Le(bytes));
}

core::Source Load(const std::string& path, std::string& bytes, Encoding& encoding) {
  if (ReadFile(path, bytes, encoding)) return core::Source::kBytes;
  bytes.clear();
  return LastErrorCode() == kErrFileNotFound ? core::Source::kMissing : core::Source::kUnreadable;
}

// A line end in a name or value would put lines of its own into the file
// (a second [GLOBAL], a Reboot=1): such writes are refused.
bool CarriesLineEnd(const std::optional<std::string>& s) {
  return s && s->find_first_of("\r\n") != std::string::npos;
}

bool Refused(const std::optional<std::string>& section, const std::optional<std::string>& key,
             const std::optional<std::string>& value) {
  if (!CarriesLineEnd(section) && !CarriesLineEnd(key) && !CarriesLineEnd(value)) return false;
  SetLastErrorCode(kErrInvalidParameter);
  return true;
}

}  // namespace

uint32_t GetString(const std::optional<std::string>& section, const std::optional<std::string>& key,
                   const std::string& defaultValue, std::string& out, uint32_t size,
                   const std::string& file) {
  std::string bytes;
  Encoding encoding;
  core::Source source = size == 0 ? core::Source::kMissing : Load(FullName(file), bytes, encoding);
  return core::Read(source, bytes, section, key, defaultValue, size, out);
}

bool WriteString(const std::optional<std::string>& section, const std::optional<std::string>& key,
                 const std::optional<std::string>& value, const std::string& file) {
  if (Refused(section, key, value)) return false;
  std::string bytes;
  if (!section) {
    core::WriteResult r = core::Write(core::Source::kMissing, bytes, section, key, value);
    if (!r.ok) SetLastErrorCode(r.error);
    return r.ok;
  }
  std::string path = FullName(file);
  Encoding encoding;
  core::Source source = Load(path, bytes, encoding);
  if (source == core::Source::kUnreadable) return false;  // the read's error stands
  if (source == core::Source::kBytes) {
    // Windows opens the file for writing even when nothing changes.
    uint32_t attributes = 0;
    if (files::GetAttributes(path, attributes) && (attributes & files::kReadOnly)) {
      SetLastErrorCode(kErrAccessDenied);
      return false;
    }
  }
  core::WriteResult r = core::Write(source, bytes, section, key, value);
  if (!r.ok) {
    SetLastErrorCode(r.error);
    return false;
  }
  // WriteAll replaces the file through a temporary file in the same folder,
  // so the old content stays whole until the new one is complete.
  return !r.store || WriteFile(path, bytes, encoding);
}

bool ReadText(const std::string& file, std::string& text) {
  Encoding encoding;
  return ReadFile(FullName(file), text, encoding);
}

bool WriteStrings(const std::vector<core::Change>& changes, const std::string& file) {
  if (changes.empty()) return true;
  for (const core::Change& c : changes)
    if (Refused(c.section, c.key, c.value)) return false;
  std::string path = FullName(file);
  std::string bytes;
  Encoding encoding;
  bool missing = false;
  if (!ReadFile(path, bytes, encoding)) {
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
  return !(changed || missing) || WriteFile(path, bytes, encoding);
}

bool WriteStringsOver(const std::string& base, const std::vector<core::Change>& changes,
                      const std::string& file) {
  for (const core::Change& c : changes)
    if (Refused(c.section, c.key, c.value)) return false;
  std::string bytes;
  Encoding encoding;
  if (Load(FullName(base), bytes, encoding) == core::Source::kUnreadable) return false;
  core::EditAll(bytes, changes);
  return WriteFile(FullName(file), bytes, encoding);
}

}  // namespace zel::profile
