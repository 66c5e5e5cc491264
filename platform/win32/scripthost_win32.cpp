// The script-host services with plain Win32 calls: the same results as the
// FileSystemObject and WScript.Shell methods of those names.
#include "platform/scripthost.h"

#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/win32/win.h"

#include <winver.h>

namespace zel::script {

using zel::win32::Fail;
using zel::win32::FailLast;

bool GetFileVersion(const std::string& path, std::string& version) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) {
    // No version resource is "", a missing file an error.
    if (!files::FileExists(path)) return false;
    version.clear();
    return true;
  }
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return FailLast();
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // A version resource without the fixed block counts as no version at all.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    version.clear();
    return true;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(HIWORD(fixed->dwFileVersionMS)),
                unsigned(LOWORD(fixed->dwFileVersionMS)), unsigned(HIWORD(fixed->dwFileVersionLS)),
                unsigned(LOWORD(fixed->dwFileVersionLS)));
  version = text;
  return true;
}

namespace {

// Deletes depth first and keeps going after a failure, keeping only the first error code. It
// returns true only if every delete worked. Read-only flags are cleared first, because DeleteFileA
// and RemoveDirectoryA refuse read-only items.
bool DeleteTree(const std::string& folder, uint32_t& firstError) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) {
    if (firstError == 0) firstError = LastErrorCode();
    return false;
  }
  auto note = [&firstError](bool ok) {
    if (!ok && firstError == 0) firstError = static_cast<uint32_t>(GetLastError());
  };
  for (const files::Entry& e : entries) {
    std::string path = folder + "\\" + e.name;
    if (e.attributes & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesA(path.c_str(), e.attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    // A linked folder (junction, or a symlink under Wine) goes, not what it
    // points to.
    if ((e.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(e.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      // The result is not needed: a failure inside has already recorded firstError.
      DeleteTree(path, firstError);
    } else if (e.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      note(RemoveDirectoryA(path.c_str()) != 0);
    } else {
      note(DeleteFileA(path.c_str()) != 0);
    }
  }
  // The folder's own read-only flag is cleared too before it is removed.
  DWORD a = GetFileAttributesA(folder.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(folder.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
  note(RemoveDirectoryA(folder.c_str()) != 0);
  return firstError == 0;
}

}  // namespace

// Trims trailing slashes, refuses roots, then requires an existing folder. "C:\" becomes "C:",
// which ends in ':' and is refused. "\\srv\share\" becomes "\\srv\share", with no separator after
// the share, and is refused. "\\srv\share\dir" is allowed.
bool DeleteFolderForce(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // Never a drive root or a share as a whole.
  bool isRoot = folder.empty() || folder.back() == ':' || folder.back() == '\\';
  if (folder.size() > 2 && (folder[0] == '\\' || folder[0] == '/') &&
      (folder[1] == '\\' || folder[1] == '/')) {
    size_t server = folder.find_first_of("\\/", 2);
    isRoot = isRoot || server == std::string::npos ||
             folder.find_first_of("\\/", server + 1) == std::string::npos;
  }
  if (isRoot) return Fail(kErrAccessDenied);
  if (!files::FolderExists(folder)) return Fail(kErrPathNotFound);
  // Called before anything is deleted, so it happens even if the delete later fails partway.
  files::NoteChange("");
  uint32_t firstError = 0;
  if (!DeleteTree(folder, firstError)) return Fail(firstError);
  return true;
}

// The last write time converted to local time, as day.month.year hours:minutes:seconds with zero
// padding.
bool GetLastModifiedText(const std::string& path, std::string& text) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return FailLast();
  FILETIME local;
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &t))
    return FailLast();
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u.%02u.%04u %02u:%02u:%02u", unsigned(t.wDay),
                unsigned(t.wMonth), unsigned(t.wYear), unsigned(t.wHour), unsigned(t.wMinute),
                unsigned(t.wSecond));
  text = buffer;
  return true;
}

std::string ExpandEnvironmentStrings(const std::string& text) {
  return sys::ExpandEnvironment(text);
}

}  // namespace zel::script
