/*
 * Windows side of the program's file layer: attributes, listings, whole-file reads and writes,
 * copies, moves, deletes, path names and identities of folders. WriteAll, CopyFile, DeleteFile and
 * the moves run BeforeChange, then faults::Fail, which can stop them before Windows is called,
 * then the Windows call, and NoteChange once that call succeeds. Failures go through Fail and
 * FailLast, and the code is read back with LastErrorCode. Folder keeps an opened path from which
 * CopyEntry, DeleteEntry and hash::CopyEntryHashing build the paths of listed entries. FolderChain
 * and DriveRootIds describe folders by volume serial and file index, so two spellings of one
 * folder give the same id.
 */
#include "platform/files.h"
#include "platform/hash.h"

#include <algorithm>
#include <vector>

#include "platform/faults.h"
#include "platform/win32/files_win32.h"
#include "platform/win32/win.h"

namespace zel::files {

using zel::win32::Fail;
using zel::win32::FailLast;

namespace {

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Joins FILETIME's two halves into one 64-bit count of 100-nanosecond intervals.
FileTime ToFileTime(const FILETIME& ft) {
  return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The folder part of a path, for the temporary file of WriteAll.
std::string FolderOf(const std::string& path) {
  // "c:\a\b.txt" gives "c:\a", "c:\b.txt" gives "c:\", "\b.txt" gives "\", "c:b.txt" gives "c:"
  // and "b.txt" gives ".". The temporary file must lie in this folder so that the final
  // MoveFileExA stays on one volume.
  size_t p = path.find_last_of("\\/");
  if (p == std::string::npos) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    return ".";
  }
  if (p == 0) return path.substr(0, 1);
  if (p == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, p);
}

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Rules of Windows that Wine does not keep, checked here so both behave
// alike: a read-only file is not replaced, CopyFile does not overwrite a
// hidden file either, and a read-only folder is not removed (each is access
// denied).
bool FileHas(const std::string& path, DWORD attributes) {
  // False for a missing path and for a folder, whatever its attributes.
  DWORD a = GetFileAttributesA(path.c_str());
  return a != kNoAttributes && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & attributes);
}
bool IsReadOnlyFile(const std::string& path) { return FileHas(path, FILE_ATTRIBUTE_READONLY); }
bool IsReadOnlyFolder(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != kNoAttributes && (a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY);
}

// Closes its handle on every way out of a scope. CreateFileA fails with INVALID_HANDLE_VALUE,
// while other calls fail with null, so both count as no handle.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// At most 1 MiB goes to each WriteFile call, so the size fits a DWORD however long data is. A call
// that succeeds but writes nothing is reported as a full disk; without that test the loop would
// never end.
bool WriteBytes(HANDLE h, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20));
    DWORD written = 0;
    if (!::WriteFile(h, data.data() + done, chunk, &written, nullptr)) return FailLast();
    if (written == 0) return Fail(kErrDiskFull);
    done += written;
  }
  return true;
}

bool Query(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& info) {
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return FailLast();
  return true;
}

}  // namespace

bool GetAttributes(const std::string& path, uint32_t& attributes) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == kNoAttributes) return FailLast();
  attributes = a;
  return true;
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  if (!SetFileAttributesA(path.c_str(), attributes)) return FailLast();
  NoteChange(path);
  return true;
}

// A folder at the path fails with the file-not-found code, as a missing file would.
bool FileExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == kNoAttributes) return FailLast();
  if (a & FILE_ATTRIBUTE_DIRECTORY) return Fail(kErrFileNotFound);
  return true;
}

// A file at the path fails with kErrDirectory.
bool FolderExists(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == kNoAttributes) return FailLast();
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return Fail(kErrDirectory);
  return true;
}

bool PathExists(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) == kNoAttributes) return FailLast();
  return true;
}

// "c:\x" becomes the pattern "c:\x\*"; "c:\x\" and "c:" only get "*"; an empty folder gives "*",
// the current folder. entries is cleared first, so nothing of an earlier listing remains.
bool ListFolder(const std::string& folder, std::vector<Entry>& entries) {
  entries.clear();
  std::string pattern = folder;
  if (!pattern.empty() && !IsSeparator(pattern.back()) && pattern.back() != ':') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    // A drive root has no "." entry: an empty one gives "file not found".
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND && FolderExists(folder)) return true;
    return Fail(err);
  }
  // A handle left open by an exception would hold the folder: nothing
  // could delete or rename it until the program ends.
  try {
    NoteListing(folder);
    do {
      std::string name = fd.cFileName;
      // continue in a do-while jumps to the condition, so FindNextFileA still runs after "." and
      // ".." are skipped.
      if (name == "." || name == "..") continue;
      Entry e;
      e.name = name;
      e.attributes = fd.dwFileAttributes;
      e.size = (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
      e.modified = ToFileTime(fd.ftLastWriteTime);
      entries.push_back(std::move(e));
    } while (FindNextFileA(h, &fd));
  } catch (...) {
    FindClose(h);
    throw;
  }
  // Read before FindClose, which may change the last error; anything but "no more files" means the
  // listing stopped early.
  DWORD err = GetLastError();
  FindClose(h);
  if (err != ERROR_NO_MORE_FILES) return Fail(err);
  return true;
}

// FILE_SHARE_WRITE lets a file be read while another program has it open for writing. data is
// cleared only once the file is open, so a failed open leaves it untouched, while a failed read
// leaves what was read so far.
bool ReadAll(const std::string& path, std::string& data) {
  Handle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.ok()) return FailLast();
  data.clear();
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr)) return FailLast();
    // A successful read of zero bytes is the end of the file.
    if (got == 0) return true;
    data.append(buffer, got);
  }
}

bool WriteAll(const std::string& path, const std::string& data) {
  // The new content is complete on disk before it takes the file's place, so
  // a failure leaves the old file as it was.
  if (IsReadOnlyFile(path)) return Fail(kErrAccessDenied);
  if (!BeforeChange(path)) return false;
  if (faults::Fail(faults::Kind::Write, path)) return false;
  std::string folder = FolderOf(path);
  char temp[MAX_PATH];
  // With 0 as its number, GetTempFileNameA creates an empty file under a unique name, which
  // CREATE_ALWAYS below opens and overwrites.
  if (!GetTempFileNameA(folder.c_str(), "zel", 0, temp)) {
    // Report a missing folder as opening the file there would.
    DWORD err = GetLastError();
    if (GetFileAttributesA(folder.c_str()) == kNoAttributes) err = ERROR_PATH_NOT_FOUND;
    return Fail(err);
  }
  bool ok;
  {
    // Share mode 0 and the inner scope: the handle is closed before the rename, which could not
    // move a file that is still open.
    Handle h(CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr));
    ok = h.ok() ? WriteBytes(h.get(), data) : FailLast();
    if (ok && !FlushFileBuffers(h.get())) ok = FailLast();
  }
  // MOVEFILE_WRITE_THROUGH returns only once the rename is on disk; it is a rename within one
  // folder.
  if (ok && !MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ok = FailLast();
  if (!ok) {
    // The code is saved because DeleteFileA of the temporary file may overwrite it, and the error
    // of the failed step must be the one reported.
    uint32_t code = LastErrorCode();
    ::DeleteFileA(temp);
    SetLastErrorCode(code);
  }
  if (ok) NoteChange(path);
  return ok;
}

// OPEN_ALWAYS creates a missing file, and FILE_APPEND_DATA puts each write at the end, even if
// another writer has grown the file. NoteChange runs once the file is open, before the bytes are
// written.
bool Append(const std::string& path, const std::string& data) {
  if (!BeforeChange(path)) return false;
  if (faults::Fail(faults::Kind::Write, path)) return false;
  Handle h(CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.ok()) return FailLast();
  NoteChange(path);
  return WriteBytes(h.get(), data);
}

// The read-only and hidden check applies only when overwriting is allowed, and only when the
// source exists, so a missing source still reports its own error from CopyFileA.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  if (!failIfExists && FileHas(to, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN) &&
      PathExists(from))
    return Fail(kErrAccessDenied);
  if (!BeforeChange(to)) return false;
  if (faults::Fail(faults::Kind::Copy, to)) return false;
  if (!::CopyFileA(from.c_str(), to.c_str(), failIfExists)) return FailLast();
  NoteChange(to);
  return true;
}

bool DeleteFile(const std::string& path) {
  if (!BeforeChange(path)) return false;
  if (faults::Fail(faults::Kind::Delete, path)) return false;
  if (!::DeleteFileA(path.c_str())) return FailLast();
  NoteChange(path);
  return true;
}

namespace {

// MOVEFILE_COPY_ALLOWED lets a file move to another volume by copying and deleting. The attributes
// of from are read before the move, because afterwards nothing is left at that path.
bool Move(const std::string& from, const std::string& to, bool replace, DWORD extra) {
  DWORD flags = MOVEFILE_COPY_ALLOWED | (replace ? MOVEFILE_REPLACE_EXISTING : 0) | extra;
  if (replace && IsReadOnlyFile(to) && PathExists(from)) return Fail(kErrAccessDenied);
  // A folder may be moved with its tree.
  DWORD before = GetFileAttributesA(from.c_str());
  bool folder = before != kNoAttributes && (before & FILE_ATTRIBUTE_DIRECTORY);
  if (!BeforeChange(from)) return false;
  if (replace && !BeforeChange(to)) return false;
  if (faults::Fail(faults::Kind::Move, to)) return false;
  if (!MoveFileExA(from.c_str(), to.c_str(), flags)) return FailLast();
  // A folder move notes an empty path rather than the two names.
  if (folder) {
    NoteChange("");
  } else {
    NoteChange(from);
    NoteChange(to);
  }
  return true;
}

}  // namespace

bool MoveFile(const std::string& from, const std::string& to, bool replace) {
  return Move(from, to, replace, 0);
}

// Write-through waits until the move is on disk; NoteFlush hears of the target only after that
// succeeded.
bool MoveFileThrough(const std::string& from, const std::string& to, bool replace) {
  if (!Move(from, to, replace, MOVEFILE_WRITE_THROUGH)) return false;
  NoteFlush(to);
  return true;
}

// FlushFileBuffers needs a handle with write access, so the file is opened for writing although
// nothing is written.
bool FlushFile(const std::string& path) {
  Handle h(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.ok()) return FailLast();
  if (!FlushFileBuffers(h.get())) return FailLast();
  NoteFlush(path);
  return true;
}

bool CreateFolder(const std::string& path) {
  if (faults::Fail(faults::Kind::Create, path)) return false;
  if (!CreateDirectoryA(path.c_str(), nullptr)) return FailLast();
  NoteChange(path);
  return true;
}

bool RemoveFolder(const std::string& path) {
  if (IsReadOnlyFolder(path)) return Fail(kErrAccessDenied);
  if (faults::Fail(faults::Kind::Delete, path)) return false;
  if (!RemoveDirectoryA(path.c_str())) return FailLast();
  NoteChange("");
  return true;
}

bool GetSize(const std::string& path, uint64_t& size) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!Query(path, info)) return false;
  size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

// GetDiskFreeSpaceExA wants a folder that ends in a backslash, so "d:" becomes "d:\". The count is
// what this process may use, which quotas can make smaller than the disk's free space.
bool FreeSpace(const std::string& folder, uint64_t& bytes) {
  std::string f = folder;
  if (!f.empty() && f.back() != '\\') f += '\\';
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(f.c_str(), &available, nullptr, nullptr)) return false;
  bytes = available.QuadPart;
  return true;
}

bool GetModifiedTime(const std::string& path, FileTime& time) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!Query(path, info)) return false;
  time = ToFileTime(info.ftLastWriteTime);
  return true;
}

// FILE_FLAG_BACKUP_SEMANTICS lets the call open a folder as well as a file; the two null times
// leave the creation and last-access times unchanged.
bool SetModifiedTime(const std::string& path, FileTime time) {
  Handle h(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.ok()) return FailLast();
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(time);
  ft.dwHighDateTime = static_cast<DWORD>(time >> 32);
  if (!SetFileTime(h.get(), nullptr, nullptr, &ft)) return FailLast();
  NoteChange(path);
  return true;
}

namespace win32 {

// Rebuilds a path part by part from the names FindFirstFileA reports, used where GetLongPathNameA
// is missing. For "\\srv\sh\LONGNA~1" the loop below leaves start after "\\srv\sh\", and the last
// part is replaced by its name on disk.
bool LongPathNameByFind(const std::string& path, std::string& longPath) {
  // The root stays as written: "X:\", "\\server\share\", "\" or nothing.
  size_t start = 0;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    int seps = 0;
    start = 2;
    while (start < path.size() && seps < 2) {
      if (IsSeparator(path[start])) ++seps;
      ++start;
    }
    if (seps < 2) {  // "\\server\share" alone
      if (!PathExists(path)) return false;
      longPath = path;
      return true;
    }
  } else if (path.size() >= 2 && path[1] == ':') {
    // "c:\x" starts at 3 and "c:x" at 2, so a drive-relative path keeps no backslash.
    start = path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  } else if (!path.empty() && IsSeparator(path[0])) {
    start = 1;
  }
  std::string result = path.substr(0, start);
  size_t pos = start;
  while (pos < path.size()) {
    size_t end = path.find_first_of("\\/", pos);
    std::string part = path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // ".", ".." and the empty part between two separators are copied as they are, since
    // FindFirstFileA would not give their names.
    if (part == "." || part == ".." || part.empty()) {
      result += part;
    } else {
      // A wildcard would make FindFirstFileA return some matching name instead of failing.
      if (HasWildcards(part)) return Fail(kErrInvalidName);
      WIN32_FIND_DATAA fd;
      HANDLE h = FindFirstFileA((result + part).c_str(), &fd);
      if (h == INVALID_HANDLE_VALUE) return FailLast();
      FindClose(h);
      result += fd.cFileName;
    }
    if (end == std::string::npos) break;
    // Separators come out as backslashes, whatever the input used.
    result += '\\';
    pos = end + 1;
  }
  // The rebuilt path is checked as a whole, which also covers a path made of a root and dots only.
  if (!PathExists(result)) return false;
  longPath = result;
  return true;
}

// Calls a path function of the GetShortPathName kind, with a buffer grown
// to the length it asks for.
template <typename Fn>
bool PathByCall(Fn fn, const std::string& path, std::string& result) {
  // Such calls return the length without the terminator when the result fits, and the size needed,
  // terminator included, when it does not; so n < size means done. A 300-character result first
  // returns 301, the buffer grows to 301, and the second call returns 300.
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD n = fn(path.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) return FailLast();
    if (n < buffer.size()) {
      buffer.resize(n);
      result = buffer;
      return true;
    }
    buffer.assign(n, '\0');
  }
}

bool ShortPathName(const std::string& path, std::string& shortPath) {
  return PathByCall(GetShortPathNameA, path, shortPath);
}

}  // namespace win32

// fn is looked up once for the process.
bool LongPathName(const std::string& path, std::string& longPath) {
  // Looked up at run time: NT 4.0's kernel32 lacks it, and a missing import
  // would stop the program from starting at all.
  using Fn = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
  static Fn fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetLongPathNameA")));
  if (fn == nullptr) return win32::LongPathNameByFind(path, longPath);
  return win32::PathByCall(fn, path, longPath);
}

namespace {

// Length of the root of a full path: "c:\" or "\\server\share".
size_t RootLength(const std::string& full) {
  // "c:\x" gives 3, covering the backslash. "\\srv\sh\x" gives 8, the position of the separator
  // after the share, so that separator is left out of the root. "\\srv" gives its whole length.
  // "c:" and relative paths give 0.
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    size_t server = full.find_first_of("\\/", 2);
    if (server == std::string::npos) return full.size();
    size_t share = full.find_first_of("\\/", server + 1);
    return share == std::string::npos ? full.size() : share;
  }
  return full.size() >= 3 && full[1] == ':' ? 3 : 0;
}

}  // namespace

// For "c:\PROGRA~1\New\", where New does not exist yet, the trailing backslash goes and the whole
// path fails LongPathName. "\New" then moves to tail, "c:\PROGRA~1" takes its long form, and the
// two are joined.
bool FullPathName(const std::string& path, std::string& full) {
  if (path.empty()) return Fail(kErrPathNotFound);
  if (HasWildcards(path)) return Fail(kErrInvalidName);
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD n =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), &buffer[0], nullptr);
    if (n == 0) return FailLast();
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.assign(n, '\0');
  }
  const size_t root = RootLength(buffer);
  while (buffer.size() > root && IsSeparator(buffer.back())) buffer.pop_back();
  // The longest part that exists takes its long form; names below it do
  // not exist yet and stay as written.
  std::string head = buffer, tail;
  while (head.size() > root) {
    std::string longHead;
    if (LongPathName(head, longHead)) {
      head = longHead;
      break;
    }
    size_t cut = head.find_last_of("\\/");
    // Stops once the cut would fall inside the root. A cut right at the drive's backslash, as in
    // "c:\x", still splits, and head is then cut back to the root itself.
    if (cut == std::string::npos || cut < root - (root > 0 ? 1 : 0)) break;
    tail = head.substr(cut) + tail;
    head.erase(cut < root ? root : cut);
  }
  // Avoids a doubled separator where head ends in one and tail starts with one; the next test
  // turns head "c:\" and tail "\x" into "c:\x".
  if (head.size() > root && !tail.empty() && IsSeparator(head.back())) head.pop_back();
  if (head.size() == root && !tail.empty() && IsSeparator(tail[0]) && root > 0 &&
      IsSeparator(head.back()))
    tail.erase(0, 1);
  full = head + tail;
  size_t fullRoot = RootLength(full);
  while (full.size() > fullRoot && IsSeparator(full.back())) full.pop_back();
  return true;
}

// The last part of path as it is stored on disk, in its stored case, with a short name given back
// as the long one.
bool NameOnDisk(const std::string& path, std::string& name) {
  if (HasWildcards(path)) return Fail(kErrInvalidName);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return FailLast();
  FindClose(h);
  name = fd.cFileName;
  return true;
}

// GetCurrentDirectoryA returns the size it needs, terminator included, when the buffer is too
// small, so the second round fits; "" means failure.
std::string CurrentDirectory() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), &buffer[0]);
    if (n == 0) return "";
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n, '\0');
  }
}

bool SetCurrentDirectory(const std::string& path) {
  if (!SetCurrentDirectoryA(path.c_str())) return FailLast();
  return true;
}

// GetModuleFileNameA reports a buffer that is too small by filling it and returning its size,
// without giving the size needed, so the buffer doubles until the result is shorter.
std::string ProgramPath() {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) return "";
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

// "c:\tools\app.exe" gives "c:\tools"; "c:\app.exe" gives "c:\", the root keeping its backslash; a
// path without a backslash comes back whole.
std::string ProgramDir() {
  std::string path = ProgramPath();
  size_t p = path.find_last_of('\\');
  if (p == std::string::npos) return path;
  std::string dir = path.substr(0, p);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  return dir;
}

// ---- folders opened once; their files by name ----

struct Folder::Impl {
  std::string path;  // with one trailing backslash
  // The upper-case full path from FullPathId.
  std::string id;
};

// Defined here, where Impl is complete, because the pointer to it needs a complete type to be
// destroyed or moved.
Folder::Folder() = default;
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

namespace {

// The full path without its trailing backslash, in upper case: the same
// text for the spellings of one path (not for a share and its drive).
bool FullPathId(const std::string& path, std::string& id) {
  // "c:\Data\" and "C:\DATA" both give "C:\DATA". Trailing separators are trimmed only down to
  // three characters, so "C:\" keeps its backslash.
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD n =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), &buffer[0], nullptr);
    if (n == 0) return FailLast();
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.assign(n, '\0');
  }
  while (buffer.size() > 3 && IsSeparator(buffer.back())) buffer.pop_back();
  CharUpperBuffA(&buffer[0], static_cast<DWORD>(buffer.size()));
  id = buffer;
  return true;
}

}  // namespace

// impl_ is reset first, so a failed Open leaves the Folder closed even if it was open before. A
// path ending in ':' gets no backslash, so "c:" stays relative to that drive's current folder.
bool Folder::Open(const std::string& path) {
  impl_.reset();
  auto impl = std::make_unique<Impl>();
  if (!FullPathId(path, impl->id)) return false;
  // The folder itself is looked at by the listing, with its errors.
  impl->path = path;
  if (!path.empty() && !IsSeparator(path.back()) && path.back() != ':') impl->path += '\\';
  impl_ = std::move(impl);
  return true;
}

bool Folder::IsOpen() const { return impl_ != nullptr; }
// Path and Id need an open Folder: they read through impl_ without a check.
const std::string& Folder::Path() const { return impl_->path; }
const std::string& Folder::Id() const { return impl_->id; }

// The trailing backslash is removed except after a drive's colon, so ListFolder receives "c:\x" or
// "c:\".
bool Folder::List(std::vector<Entry>& entries) const {
  std::string folder = impl_->path;
  if (folder.size() > 1 && folder.back() == '\\' && folder[folder.size() - 2] != ':')
    folder.pop_back();
  return ListFolder(folder, entries);
}

namespace {

// CopyFileA by hand, hashing the bytes as they go by: content, attributes
// and last-modified time. The digest stays with the copy once its name is
// final (RememberCopyDigest).
bool CopyHashing(const std::string& source, const std::string& dest, bool failIfExists,
                 std::string& digest, uint64_t& size, FileTime& modified) {
  Handle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  // Nothing has been created yet, so the failed call's last error is simply left in place.
  if (!in.ok()) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(in.get(), &info)) return false;
  // The copy takes the source's attributes when it is created; a source left with none once the
  // folder bit is removed gets FILE_ATTRIBUTE_NORMAL. CREATE_NEW fails when dest exists, which is
  // how failIfExists is kept.
  DWORD attributes = info.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_DIRECTORY);
  bool ok;
  {
    Handle out(CreateFileA(dest.c_str(), GENERIC_WRITE, 0, nullptr,
                           failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           (attributes ? attributes : FILE_ATTRIBUTE_NORMAL) | FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr));
    // Not created: nothing of ours to remove (it may be another's file).
    if (!out.ok()) return false;
    // One buffer for the process: the copy engine copies one file at a time.
    static std::vector<char> buffer(256 * 1024);
    win32::PieceHash hasher;
    // expected is the size the source had when it was opened; a file that grows during the copy is
    // read on until a read returns nothing or comes back short.
    const uint64_t expected = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    size = 0;
    ok = true;
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        ok = false;
        break;
      }
      if (got == 0) break;
      DWORD put = 0;
      if (!::WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got ||
          !hasher.Update(buffer.data(), got)) {
        ok = false;
        break;
      }
      size += got;
      // A short read that reaches the size the file had when opened is its
      // end: a small file takes one read.
      if (got < buffer.size() && size >= expected) break;
    }
    // The digest is taken only when every write, every hash update and the time all succeeded;
    // modified is set in any case.
    ok = ok && SetFileTime(out.get(), nullptr, nullptr, &info.ftLastWriteTime) && hasher.Digest(digest);
    modified = ToFileTime(info.ftLastWriteTime);
    if (!ok) {
      // A failure whose last error is 0 is reported as ERROR_READ_FAULT, so the code read
      // afterwards is never the one for success.
      DWORD err = GetLastError();
      SetLastError(err ? err : ERROR_READ_FAULT);
    }
  }
  // Runs once out is closed, so our own handle does not block the delete. The attributes go back
  // to normal first, because the copy may carry the source's read-only bit, which DeleteFileA
  // refuses.
  if (!ok) {
    DWORD err = GetLastError();
    ::SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(dest.c_str());
    SetLastError(err);
  }
  return ok;
}

// Copies a listed file into folder to, under name when there is no target, or over target by way
// of tempName. For written, a source with only FILE_ATTRIBUTE_NORMAL (0x80) gives 0x80 | 0x20 with
// 0x80 removed, that is 0x20, the archive bit alone.
bool CopyEntryHashingOrNot(const Folder& from, const Entry& file, const Folder& to,
                           const std::string& name, const Entry* target,
                           const std::string& tempName, uint32_t& attributes, bool hash) {
  // A copy Windows writes gets the archive attribute.
  const uint32_t written =
      (file.attributes | FILE_ATTRIBUTE_ARCHIVE) & ~uint32_t(FILE_ATTRIBUTE_NORMAL);
  std::string source = from.Path() + file.name;
  // The fault check uses the name the copy will finally have.
  if (faults::Fail(faults::Kind::Copy, to.Path() + (target ? target->name : name))) return false;
  std::string digest;
  uint64_t size = 0;
  FileTime modified = 0;
  auto copy = [&](const std::string& dest, bool failIfExists) {
    return hash ? CopyHashing(source, dest, failIfExists, digest, size, modified)
                : ::CopyFileA(source.c_str(), dest.c_str(), failIfExists) != 0;
  };
  if (!target) {
    // A new target under its own name; Windows removes a copy it could not
    // finish, and so does this for systems that leave it.
    std::string dest = to.Path() + name;
    // Copied with failIfExists, so a file that appeared since the listing is not overwritten here.
    if (copy(dest, true)) {
      attributes = written;
      NoteChange(dest);
      if (hash) win32::RememberCopyDigest(dest, size, modified, digest);
      return true;
    }
    // Any other failure deletes dest, which may hold a partial copy.
    DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
      ::DeleteFileA(dest.c_str());
      return Fail(err);
    }
    // There since the listing: replaced as any existing target.
    Entry now;
    now.name = name;
    now.attributes = GetFileAttributesA(dest.c_str());
    if (now.attributes == kNoAttributes) return Fail(err);
    // Recurses once with a freshly read Entry; that call takes the replace path below, since
    // target is then set.
    return CopyEntryHashingOrNot(from, file, to, name, &now, tempName, attributes, hash);
  }
  std::string dest = to.Path() + target->name;
  std::string temp = to.Path() + tempName;
  // The copy goes to tempName first, so the target stays whole if the copy fails.
  if (!copy(temp, false)) {
    DWORD err = GetLastError();
    ::DeleteFileA(temp.c_str());
    return Fail(err);
  }
  // A read-only or folder target is refused only after the copy has been made, and the temporary
  // file is removed.
  if (target->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
    ::DeleteFileA(temp.c_str());
    return Fail(kErrAccessDenied);
  }
  // A read-only copy could not be renamed over the target: its attributes
  // follow after the rename.
  bool readOnly = (file.attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) SetFileAttributesA(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!BeforeChange(dest)) {
    // The code from BeforeChange is kept across DeleteFileA.
    uint32_t code = LastErrorCode();
    ::DeleteFileA(temp.c_str());
    SetLastErrorCode(code);
    return false;
  }
  if (!MoveFileExA(temp.c_str(), dest.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    DWORD err = GetLastError();
    ::DeleteFileA(temp.c_str());
    return Fail(err);
  }
  // The read-only bit returns on the target once it has its final name, and attributes gives the
  // attributes expected on the target.
  if (readOnly) SetFileAttributesA(dest.c_str(), file.attributes);
  attributes = readOnly ? file.attributes : written;
  NoteChange(dest);
  if (hash) win32::RememberCopyDigest(dest, size, modified, digest);
  return true;
}

}  // namespace

// Plain CopyFileA, with no digest.
bool CopyEntry(const Folder& from, const Entry& file, const Folder& to, const std::string& name,
               const Entry* target, const std::string& tempName, uint32_t& attributes) {
  return CopyEntryHashingOrNot(from, file, to, name, target, tempName, attributes, false);
}

bool DeleteEntry(const Folder& folder, const Entry& file) {
  return DeleteFile(folder.Path() + file.name);
}

// GetFullPathNameA does not look at the disk, so existence is checked first; a missing path or a
// file fails with its own code.
bool FolderId(const std::string& path, std::string& id) {
  if (!FolderExists(path)) return false;
  return FullPathId(path, id);
}

}  // namespace zel::files

namespace zel::files {

namespace {

// An open folder (or file) for looking at what it is.
HANDLE OpenForId(const std::string& path) {
  // FILE_READ_ATTRIBUTES with full sharing opens even a file that others have in use, and
  // FILE_FLAG_BACKUP_SEMANTICS lets the call open a folder.
  return CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Volume serial and file index, eight hex digits each: serial 0x1234abcd with index 5 gives
// "1234abcd:0000000000000005". Two paths to one object on one volume give the same text.
bool HandleId(HANDLE h, std::string& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return FailLast();
  char text[40];
  wsprintfA(text, "%08lx:%08lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
            static_cast<unsigned long>(info.nFileIndexHigh),
            static_cast<unsigned long>(info.nFileIndexLow));
  id = text;
  return true;
}

bool PathObjectId(const std::string& path, std::string& id) {
  Handle h(OpenForId(path));
  if (!h.ok()) return FailLast();
  return HandleId(h.get(), id);
}

// The path of an open folder with every link, junction and substituted
// drive on its way resolved: GetFinalPathNameByHandle, which Windows has
// from Vista on. False (not supported) where it is missing.
bool FinalPath(HANDLE h, std::string& path) {
  using Fn = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
  static Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
  if (fn == nullptr) return Fail(kErrNotSupported);
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD n = fn(h, &buffer[0], static_cast<DWORD>(buffer.size()), 0);
    if (n == 0) return FailLast();
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.assign(n + 1, '\0');
  }
  // Strips the long-path prefixes: "\\?\UNC\srv\sh" becomes "\\srv\sh" and "\\?\C:\x" becomes
  // "C:\x". Flags 0 ask for a normalized name with a drive letter.
  if (buffer.compare(0, 8, "\\\\?\\UNC\\") == 0)
    buffer = "\\\\" + buffer.substr(8);
  else if (buffer.compare(0, 4, "\\\\?\\") == 0)
    buffer = buffer.substr(4);
  path = buffer;
  return true;
}

// Whether a link or junction lies on the way of a full path.
bool HasLinkOnTheWay(const std::string& full) {
  // Checks the path and each parent above the root: "c:\a\b" tests "c:\a\b" and "c:\a", but not
  // "c:\".
  const size_t root = RootLength(full);
  for (std::string p = full; p.size() > root;) {
    DWORD a = GetFileAttributesA(p.c_str());
    if (a != kNoAttributes && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    size_t cut = p.find_last_of('\\');
    if (cut == std::string::npos || cut < root) break;
    p.erase(cut < root ? root : cut);
  }
  return false;
}

}  // namespace

// ids run from the folder up to its root: "c:\a\b" gives the ids of "c:\a\b", "c:\a" and "c:\";
// "\\srv\sh\a" gives those of "\\srv\sh\a" and "\\srv\sh". The handle is closed before the walk
// starts.
bool FolderChain(const std::string& path, std::vector<std::string>& ids) {
  ids.clear();
  if (!FolderExists(path)) return false;
  std::string resolved;
  {
    Handle h(OpenForId(path));
    if (!h.ok()) return FailLast();
    if (!FinalPath(h.get(), resolved)) {
      // Without the call (Windows XP) a path through a link cannot be
      // followed: it is refused rather than taken as written.
      std::string full;
      if (LastErrorCode() != kErrNotSupported || !FullPathName(path, full)) return false;
      if (HasLinkOnTheWay(full)) return Fail(kErrNotSupported);
      resolved = full;
    }
  }
  const size_t root = RootLength(resolved);
  for (std::string p = resolved;;) {
    std::string id;
    if (!PathObjectId(p, id)) return false;
    ids.push_back(id);
    if (p.size() <= root) break;
    size_t cut = p.find_last_of('\\');
    // For "c:\a" the cut at 2 lies inside the root, so p becomes "c:\", and the next round ends
    // the walk.
    p.erase(cut == std::string::npos || cut < root ? root : cut);
  }
  return true;
}

// Bit i of GetLogicalDrives stands for the letter 'A' + i. Removable, optical and rootless drives
// are left out, and the error mode is restored afterwards.
void DriveRootIds(std::vector<std::string>& ids) {
  ids.clear();
  // No "insert a disk" box for an empty drive.
  UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  DWORD drives = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(drives & (1u << i))) continue;
    char root[4] = {static_cast<char>('A' + i), ':', '\\', 0};
    UINT type = GetDriveTypeA(root);
    if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_NO_ROOT_DIR) continue;
    std::string id;
    if (PathObjectId(root, id)) ids.push_back(id);
  }
  SetErrorMode(mode);
}

}  // namespace zel::files

namespace zel::files::win32 {

namespace {

// Runs a program of the host under Wine with two host paths (Wine starts a
// Unix program as it starts a Windows one, but cannot wait for it: until
// done() holds); false where this is no Wine.
template <class Done>
bool RunOnTheHost(const std::string& program, const std::string& args, const std::string& a,
                  const std::string& b, Done done) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  // The code takes the absence of wine_get_unix_file_name from kernel32 to mean that this is no
  // Wine.
  auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (unixName == nullptr) return Fail(kErrNotSupported);
  // Converts a path through UTF-16 to its host name and frees Wine's buffer from the process heap;
  // an empty path or a failed conversion gives "".
  auto host = [&](const std::string& path) {
    std::string out;
    if (path.empty()) return out;
    std::wstring wide(path.size() + 1, L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0],
                            static_cast<int>(wide.size())) <= 0)
      return out;
    if (char* u = unixName(wide.c_str())) {
      out = u;
      HeapFree(GetProcessHeap(), 0, u);
    }
    return out;
  };
  // With program "ln" and args "-s" this gives Z:\bin\ln -s followed by the two quoted host paths.
  std::string command = "Z:\\bin\\" + program + " " + args + " \"" + host(a) + "\"";
  if (!b.empty()) command += " \"" + host(b) + "\"";
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return FailLast();
  // The handles are closed at once, because success is judged by done(), not by the process.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // Polls every 50 ms, at most 1200 times, about 60 seconds; if done() still fails after that, the
  // call reports access denied.
  for (int i = 0; i < 1200 && !done(); ++i) Sleep(50);
  return done() ? true : Fail(kErrAccessDenied);
}

}  // namespace

// Runs ln -s target link on the host first, and tries CreateSymbolicLinkA only when this is no
// Wine. Either way, the link counts as made only when it reads as an existing folder.
bool MakeFolderLinkForTests(const std::string& link, const std::string& target) {
  if (RunOnTheHost("ln", "-s", target, link, [&] { return FolderExists(link); })) return true;
  if (LastErrorCode() != kErrNotSupported) return false;
  // (Wine's CreateSymbolicLink reports success and makes nothing.)
  using SymbolicLink = BOOLEAN(WINAPI*)(LPCSTR, LPCSTR, DWORD);
  auto symbolicLink = reinterpret_cast<SymbolicLink>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSymbolicLinkA")));
  if (symbolicLink == nullptr) return Fail(kErrNotSupported);
  if (!symbolicLink(link.c_str(), target.c_str(), 1 /* a folder */)) return FailLast();
  return FolderExists(link);
}

// A link that is already gone counts as removed.
bool RemoveFolderLinkForTests(const std::string& link) {
  if (!PathExists(link)) return true;
  if (RunOnTheHost("rm", "-f", link, "", [&] { return !PathExists(link); })) return true;
  if (LastErrorCode() != kErrNotSupported) return false;
  // A directory link of Windows goes as an empty folder goes.
  return RemoveDirectoryA(link.c_str()) ? true : FailLast();
}

}  // namespace zel::files::win32
namespace zel::hash {

// As CopyEntry, but copies by hand while hashing the bytes, and remembers the digest for the copy
// under its final name.
bool CopyEntryHashing(const files::Folder& from, const files::Entry& file, const files::Folder& to,
                      const std::string& name, const files::Entry* target,
                      const std::string& tempName, uint32_t& attributes) {
  return files::CopyEntryHashingOrNot(from, file, to, name, target, tempName, attributes, true);
}

}  // namespace zel::hash
