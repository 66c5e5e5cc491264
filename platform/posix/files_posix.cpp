// Files and folders of the world, with the rules Windows applies: names
// without case, attributes, read-only files that refuse changes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/posix/internal.h"

namespace zel::files {

using namespace zel::posix;

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta = 11644473600ull;

FileTime ToFileTime(const struct timespec& ts) {
  return (static_cast<uint64_t>(ts.tv_sec) + kEpochDelta) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100;
}

struct timespec FromFileTime(FileTime t) {
  struct timespec ts;
  int64_t units = static_cast<int64_t>(t) - static_cast<int64_t>(kEpochDelta * 10000000ull);
  int64_t sec = units / 10000000;
  int64_t rest = units % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --sec;
  }
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

bool ReadOnly(const std::string& host) {
  uint32_t a;
  return StoredAttributes(host, a) && (a & kReadOnly);
}

// Resolves a path that must exist.
bool Existing(const std::string& path, Resolved& r) {
  if (!ResolveOrFail(path, r)) return false;
  if (!r.exists) return Fail(r.MissingError());
  return true;
}

// Resolves a target to be created or replaced: its folder must exist.
bool Target(const std::string& path, Resolved& r) {
  if (!ResolveOrFail(path, r)) return false;
  if (!r.parentExists) return Fail(kErrPathNotFound);
  if (r.isRoot) return Fail(kErrAccessDenied);
  return true;
}

bool SameEntry(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Copies the content and mode to a new file next to `to`, then renames it over `to`.
bool CopyHost(const std::string& from, const std::string& to) {
  std::string data;
  if (!ReadHostFile(from, data)) return false;
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) return false;
  if (!WriteHostFileAtomic(to, data)) return false;
  ::chmod(to.c_str(), st.st_mode & 07777);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, to.c_str(), times, 0);
  uint32_t stored;
  if (StoredAttributes(from, stored)) SetHostAttributes(to, stored);
  return true;
}

// Sorts as NTFS lists a folder: by the upper-case form of the names.
bool NtfsOrder(const Entry& a, const Entry& b) {
  std::string x = Upper(a.name), y = Upper(b.name);
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
  });
}

std::string LastName(const Resolved& r, const std::string& given) {
  return r.path.names.empty() ? given : r.path.names.back();
}

}  // namespace

bool GetAttributes(const std::string& path, uint32_t& attributes) {
  Resolved r;
  if (!Existing(path, r)) return false;
  attributes = HostAttributes(r.host, r.isDir);
  return true;
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (!SetHostAttributes(r.host, attributes)) return FailErrno();
  return true;
}

bool FileExists(const std::string& path) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (r.isDir) return Fail(kErrFileNotFound);
  return true;
}

bool FolderExists(const std::string& path) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (!r.isDir) return Fail(kErrDirectory);
  return true;
}

bool PathExists(const std::string& path) {
  Resolved r;
  return Existing(path, r);
}

bool ListFolder(const std::string& folder, std::vector<Entry>& entries) {
  entries.clear();
  Resolved r;
  if (!ResolveOrFail(folder, r)) return false;
  if (!r.exists) return Fail(kErrPathNotFound);
  if (!r.isDir) return Fail(kErrDirectory);
  DIR* d = ::opendir(r.host.c_str());
  if (!d) return FailErrno();
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || StartsWith(n, kTempPrefix)) continue;
    std::string host = r.host + "/" + n;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) continue;  // dangling link
    Entry entry;
    entry.name = Utf8ToAnsi(n);
    bool dir = S_ISDIR(st.st_mode);
    entry.attributes = HostAttributes(host, dir);
    entry.size = dir ? 0 : static_cast<uint64_t>(st.st_size);
    entry.modified = ToFileTime(st.st_mtim);
    entries.push_back(entry);
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(), NtfsOrder);
  return true;
}

bool ReadAll(const std::string& path, std::string& data) {
  data.clear();
  Resolved r;
  if (!Existing(path, r)) return false;
  if (r.isDir) return Fail(kErrAccessDenied);
  if (!ReadHostFile(r.host, data)) return FailErrno();
  return true;
}

bool WriteAll(const std::string& path, const std::string& data) {
  Resolved r;
  if (!Target(path, r)) return false;
  if (r.exists && (r.isDir || ReadOnly(r.host))) return Fail(kErrAccessDenied);
  if (!WriteHostFileAtomic(r.host, data)) return FailErrno();
  return true;
}

bool Append(const std::string& path, const std::string& data) {
  Resolved r;
  if (!Target(path, r)) return false;
  if (r.exists && (r.isDir || ReadOnly(r.host))) return Fail(kErrAccessDenied);
  int fd = ::open(r.host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return FailErrno();
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return FailErrno();
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) return FailErrno();
  uint32_t stored;
  if (StoredAttributes(r.host, stored) && !(stored & kArchive))
    SetHostAttributes(r.host, stored | kArchive);
  return true;
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  Resolved src, dst;
  if (!Existing(from, src)) return false;
  if (src.isDir) return Fail(kErrAccessDenied);
  if (!Target(to, dst)) return false;
  if (dst.exists) {
    if (failIfExists) return Fail(kErrFileExists);
    if (SameEntry(src.host, dst.host)) return Fail(kErrSharingViolation);
    if (dst.isDir) return Fail(kErrAccessDenied);
    uint32_t a = HostAttributes(dst.host, false);
    if (a & (kReadOnly | kHidden)) return Fail(kErrAccessDenied);
  }
  if (!CopyHost(src.host, dst.host)) return FailErrno();
  return true;
}

bool DeleteFile(const std::string& path) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (r.isDir || ReadOnly(r.host)) return Fail(kErrAccessDenied);
  if (::unlink(r.host.c_str()) != 0) return FailErrno();
  return true;
}

bool MoveFile(const std::string& from, const std::string& to, bool replace) {
  Resolved src, dst;
  if (!Existing(from, src)) return false;
  if (src.isRoot) return Fail(kErrAccessDenied);
  if (!Target(to, dst)) return false;
  if (dst.exists && SameEntry(src.host, dst.host)) {
    // Same file: only the case of its name may change.
    std::string given = LastName(dst, "");
    if (given == dst.diskNames.back()) return true;
    size_t slash = dst.host.find_last_of('/');
    std::string renamed = dst.host.substr(0, slash + 1) + AnsiToUtf8(given);
    if (::rename(src.host.c_str(), renamed.c_str()) != 0) return FailErrno();
    return true;
  }
  if (dst.exists) {
    if (!replace) return Fail(kErrAlreadyExists);
    if (dst.isDir || src.isDir || ReadOnly(dst.host)) return Fail(kErrAccessDenied);
  }
  if (src.isDir && StartsWith(dst.host + "/", src.host + "/")) return Fail(kErrSharingViolation);
  if (::rename(src.host.c_str(), dst.host.c_str()) == 0) return true;
  if (errno != EXDEV || src.isDir) return FailErrno();
  // Another file system: files are copied and the original removed.
  if (!CopyHost(src.host, dst.host)) return FailErrno();
  if (::unlink(src.host.c_str()) != 0) return FailErrno();
  return true;
}

bool CreateFolder(const std::string& path) {
  Resolved r;
  if (!ResolveOrFail(path, r)) return false;
  if (r.exists) return Fail(kErrAlreadyExists);
  if (!r.parentExists) return Fail(kErrPathNotFound);
  if (::mkdir(r.host.c_str(), 0777) != 0) return FailErrno();
  return true;
}

bool RemoveFolder(const std::string& path) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (!r.isDir) return Fail(kErrDirectory);
  if (r.isRoot || ReadOnly(r.host)) return Fail(kErrAccessDenied);
  if (::rmdir(r.host.c_str()) != 0) {
    if (errno == EEXIST) errno = ENOTEMPTY;
    return FailErrno();
  }
  return true;
}

bool GetSize(const std::string& path, uint64_t& size) {
  Resolved r;
  if (!Existing(path, r)) return false;
  struct stat st;
  if (::stat(r.host.c_str(), &st) != 0) return FailErrno();
  size = r.isDir ? 0 : static_cast<uint64_t>(st.st_size);
  return true;
}

bool GetModifiedTime(const std::string& path, FileTime& time) {
  Resolved r;
  if (!Existing(path, r)) return false;
  struct stat st;
  if (::stat(r.host.c_str(), &st) != 0) return FailErrno();
  time = ToFileTime(st.st_mtim);
  return true;
}

bool SetModifiedTime(const std::string& path, FileTime time) {
  Resolved r;
  if (!Existing(path, r)) return false;
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1] = FromFileTime(time);
  if (::utimensat(AT_FDCWD, r.host.c_str(), times, 0) != 0) return FailErrno();
  return true;
}

bool LongPathName(const std::string& path, std::string& longPath) {
  Resolved r;
  if (!Existing(path, r)) return false;
  std::string s = r.path.RootText();
  for (size_t i = 0; i < r.diskNames.size(); ++i) {
    if (i > 0 || r.path.unc) s += '\\';
    s += r.diskNames[i];
  }
  if (r.path.trailingSeparator) s += '\\';
  longPath = s;
  return true;
}

bool NameOnDisk(const std::string& path, std::string& name) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (r.isRoot) return Fail(kErrInvalidName);
  name = r.diskNames.back();
  return true;
}

std::string CurrentDirectory() { return Process().currentDirectory; }

bool SetCurrentDirectory(const std::string& path) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (!r.isDir) return Fail(kErrDirectory);
  Process().currentDirectory = r.path.Text();
  return true;
}

std::string ProgramPath() { return CurrentWorld().programPath; }
std::string ProgramDir() { return CurrentWorld().programDir; }

}  // namespace zel::files
