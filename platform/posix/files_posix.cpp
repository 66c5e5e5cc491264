// Files and folders of the world, with the rules Windows applies: names
// without case, attributes, read-only files that refuse changes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/posix/internal.h"
#include "platform/sha256.h"

namespace zel::posix {

namespace {

struct ChangeCounter {
  pid_t owner = 0;  // the process the hooks were read in
  unsigned long killAfter = 0;
  std::string log;
  unsigned long count = 0;

  ChangeCounter() {
    owner = ::getpid();
    if (const char* v = std::getenv("ZELNAME_KILL_AFTER_OPS")) {
      killAfter = std::strtoul(v, nullptr, 10);
      ::unsetenv("ZELNAME_KILL_AFTER_OPS");
    }
    if (const char* v = std::getenv("ZELNAME_OPS_LOG")) {
      log = v;
      ::unsetenv("ZELNAME_OPS_LOG");
    }
  }
};

ChangeCounter& Counter() {
  static ChangeCounter counter;
  return counter;
}

// Read at start, before the program could start or fork anything.
const bool g_counterReady = (Counter(), true);

}  // namespace

void CountChange(const char* operation, const std::string& path) {
  ChangeCounter& c = Counter();
  if ((c.killAfter == 0 && c.log.empty()) || ::getpid() != c.owner) return;
  ++c.count;
  if (!c.log.empty()) {
    int fd = ::open(c.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0) {
      std::string line = std::to_string(c.count) + " " + operation + " " + AnsiToUtf8(path) + "\n";
      ssize_t n = ::write(fd, line.data(), line.size());
      (void)n;
      ::close(fd);
    }
  }
  if (c.count == c.killAfter) ::kill(::getpid(), SIGKILL);
}

}  // namespace zel::posix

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

// Writes all of in (from its start) to out, in the kernel where it can.
// size is what fstat said; a file that says 0 may still have content.
bool CopyData(int in, int out, off_t size) {
  bool kernel = true;
  std::vector<char> buffer;
  off_t copied = 0;
  for (;;) {
    if (kernel) {
      if (size > 0 && copied >= size) return true;
      ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
      if (n > 0) {
        copied += n;
        continue;
      }
      if (n == 0) return true;
      if (errno == EINTR) continue;
      // Another file system, an old kernel or a special file: copy by hand
      // from where the kernel stopped.
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
          errno != EPERM)
        return false;
      kernel = false;
      buffer.resize(256 * 1024);
    }
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

// As CopyData, by hand, hashing the bytes as they go by.
bool CopyDataHashing(int in, int out, off_t size, std::string& digest) {
  // One buffer for the process: the copy engine copies one file at a time.
  static std::vector<char> buffer(256 * 1024);
  Sha256 sha;
  uint64_t done = 0;
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t written = 0; written < n;) {
      ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += w;
    }
    sha.Update(buffer.data(), static_cast<size_t>(n));
    done += static_cast<uint64_t>(n);
    // A short read that reaches the size the file had when opened is its
    // end: a small file takes one read.
    if (static_cast<size_t>(n) < buffer.size() && size > 0 && done >= static_cast<uint64_t>(size)) break;
  }
  digest = sha.HexDigest();
  return true;
}

mode_t ProcessUmask() {
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

// Copies content, mode, times and stored attributes of `from` to `to`. An
// existing `to` is replaced only by a complete copy (a temporary file next
// to it, renamed over it); a new one is written in place and removed again
// when the copy fails, as Windows does.
bool CopyHost(const std::string& from, const std::string& to, bool toExists) {
  static unsigned counter = 0;
  int in = OpenRegularForReading(from);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  std::string dest = to;
  if (toExists) {
    size_t slash = to.find_last_of('/');
    dest = to.substr(0, slash + 1) + kTempPrefix + to.substr(slash + 1) + "." +
           std::to_string(::getpid()) + "." + std::to_string(++counter);
  }
  mode_t mode = st.st_mode & 07777;
  int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
  if (out < 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  bool ok = CopyData(in, out, st.st_size);
  if (ok) ThrottleWrite(to, static_cast<uint64_t>(st.st_size));
  if (ok) {
    // Only what the process's umask took away needs setting again.
    if (mode & (ProcessUmask() | 07000)) ::fchmod(out, mode);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    char attrib[32];
    ssize_t n = ::fgetxattr(in, kAttribXattr, attrib, sizeof attrib);
    if (n > 0) ::fsetxattr(out, kAttribXattr, attrib, static_cast<size_t>(n), 0);
  }
  int e = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  ::close(in);
  if (ok && toExists && ::rename(dest.c_str(), to.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(dest.c_str());
    errno = e;
  }
  return ok;
}

// Sorts as NTFS lists a folder: by the upper-case form of the names.
void SortNtfs(std::vector<Entry>& entries) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keys.emplace_back(Upper(entries[i].name), i);
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(
        a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
        [](char p, char q) { return static_cast<unsigned char>(p) < static_cast<unsigned char>(q); });
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (const auto& k : keys) sorted.push_back(std::move(entries[k.second]));
  entries.swap(sorted);
}

// Every change is noted for the listings kept by callers, then counted for
// the crash tests.
void Changed(const char* operation, const std::string& path) {
  NoteChange(path);
  CountChange(operation, path);
}

void Moved(const std::string& from, const std::string& to, bool folder) {
  if (folder) {
    NoteChange("");
  } else {
    NoteChange(from);
    NoteChange(to);
  }
  CountChange("move", to);
}

// The entries of an open host folder, as ListFolder gives them; closes d.
bool ReadEntries(DIR* d, const std::string& host, std::vector<Entry>& entries) {
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || StartsWith(n, kTempPrefix)) continue;
    struct stat st;
    bool link = e->d_type == DT_LNK;
    if (e->d_type == DT_UNKNOWN)
      link = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;  // dangling link
    if (link && !InsideWorld(host + "/" + n)) continue;           // not part of this machine
    Entry entry;
    entry.name = Utf8ToAnsi(n);
    bool dir = S_ISDIR(st.st_mode);
    entry.attributes = HostAttributes(host + "/" + n, dir);
    if (link && dir) entry.attributes |= kReparsePoint;
    entry.size = dir ? 0 : static_cast<uint64_t>(st.st_size);
    entry.modified = ToFileTime(st.st_mtim);
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  SortNtfs(entries);
  return true;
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
  Changed("attributes", path);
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
  // A hook that throws must not leave the folder open.
  try {
    NoteListing(folder);
  } catch (...) {
    ::closedir(d);
    throw;
  }
  return ReadEntries(d, r.host, entries);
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
  if (!BeforeChange(path)) return false;
  if (faults::Fail(faults::Kind::Write, path)) return false;
  NameChange change(r.host);
  if (!WriteHostFileAtomic(r.host, data)) return FailErrno();
  ThrottleWrite(r.host, data.size());
  change.Added();
  Changed("write", path);
  return true;
}

bool Append(const std::string& path, const std::string& data) {
  Resolved r;
  if (!Target(path, r)) return false;
  if (r.exists && (r.isDir || ReadOnly(r.host))) return Fail(kErrAccessDenied);
  if (!BeforeChange(path)) return false;
  if (faults::Fail(faults::Kind::Write, path)) return false;
  NameChange change(r.host);
  // A FIFO without a reader refuses at once instead of blocking.
  int fd = ::open(r.host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return FailErrno();
  change.Added();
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
  Changed("append", path);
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
    if (!BeforeChange(to)) return false;
  }
  if (faults::Fail(faults::Kind::Copy, to)) return false;
  NameChange change(dst.host);
  if (!CopyHost(src.host, dst.host, dst.exists)) {
    // A new target is removed again; an old one stays.
    if (dst.exists) change.Added(); else change.Removed();
    return FailErrno();
  }
  change.Added();
  Changed("copy", to);
  return true;
}

bool DeleteFile(const std::string& path) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (r.isDir || ReadOnly(r.host)) return Fail(kErrAccessDenied);
  if (!BeforeChange(path)) return false;
  if (faults::Fail(faults::Kind::Delete, path)) return false;
  NameChange change(r.host);
  if (::unlink(r.host.c_str()) != 0) return FailErrno();
  change.Removed();
  Changed("delete", path);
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
    NameChange change(renamed);
    if (::rename(src.host.c_str(), renamed.c_str()) != 0) return FailErrno();
    change.Added();
    change.AlsoRemoved(src.host);
    Moved(from, to, src.isDir);
    return true;
  }
  if (dst.exists) {
    if (!replace) return Fail(kErrAlreadyExists);
    if (dst.isDir || src.isDir || ReadOnly(dst.host)) return Fail(kErrAccessDenied);
  }
  if (src.isDir && StartsWith(dst.host + "/", src.host + "/")) return Fail(kErrSharingViolation);
  if (!BeforeChange(from)) return false;
  if (dst.exists && !BeforeChange(to)) return false;
  if (faults::Fail(faults::Kind::Move, to)) return false;
  // A rename within one folder is one change of it.
  bool oneFolder = src.host.substr(0, src.host.find_last_of('/')) ==
                   dst.host.substr(0, dst.host.find_last_of('/'));
  NameChange added(dst.host);
  std::unique_ptr<NameChange> gone(oneFolder ? nullptr : new NameChange(src.host));
  if (::rename(src.host.c_str(), dst.host.c_str()) == 0) {
    added.Added();
    if (gone) gone->Removed(); else added.AlsoRemoved(src.host);
    Moved(from, to, src.isDir);
    return true;
  }
  if (errno != EXDEV || src.isDir) return FailErrno();
  // Another file system: files are copied and the original removed.
  if (!CopyHost(src.host, dst.host, dst.exists)) return FailErrno();
  added.Added();
  if (::unlink(src.host.c_str()) != 0) return FailErrno();
  if (gone) gone->Removed();
  Moved(from, to, src.isDir);
  return true;
}

namespace {

// fsync of a host file or folder; a file system that cannot sync a folder
// (EINVAL) has nothing to write for it.
bool SyncHost(const std::string& host, bool folder) {
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : O_NONBLOCK));
  if (fd < 0) return false;
  int r = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (r != 0 && folder && (e == EINVAL || e == EROFS)) return true;
  errno = e;
  return r == 0;
}

std::string HostFolderOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  return slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace

bool MoveFileThrough(const std::string& from, const std::string& to, bool replace) {
  Resolved src;
  if (!Existing(from, src)) return false;
  if (!MoveFile(from, to, replace)) return false;
  Resolved dst;
  if (!Existing(to, dst)) return false;
  // The new name, and the old one gone.
  if (!SyncHost(HostFolderOf(dst.host), true)) return FailErrno();
  if (HostFolderOf(src.host) != HostFolderOf(dst.host) && !SyncHost(HostFolderOf(src.host), true))
    return FailErrno();
  NoteFlush(to);
  return true;
}

bool FlushFile(const std::string& path) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (r.isDir) return Fail(kErrAccessDenied);
  if (!SyncHost(r.host, false) || !SyncHost(HostFolderOf(r.host), true)) return FailErrno();
  NoteFlush(path);
  return true;
}

bool CreateFolder(const std::string& path) {
  Resolved r;
  if (!ResolveOrFail(path, r)) return false;
  if (r.exists) return Fail(kErrAlreadyExists);
  if (!r.parentExists) return Fail(kErrPathNotFound);
  if (faults::Fail(faults::Kind::Create, path)) return false;
  NameChange change(r.host);
  if (::mkdir(r.host.c_str(), 0777) != 0) return FailErrno();
  change.Added();
  Changed("mkdir", path);
  return true;
}

bool RemoveFolder(const std::string& path) {
  Resolved r;
  if (!Existing(path, r)) return false;
  if (!r.isDir) return Fail(kErrDirectory);
  if (r.isRoot || ReadOnly(r.host)) return Fail(kErrAccessDenied);
  if (faults::Fail(faults::Kind::Delete, path)) return false;
  NameChange change(r.host);
  if (::rmdir(r.host.c_str()) != 0) {
    if (errno == EEXIST) errno = ENOTEMPTY;
    return FailErrno();
  }
  change.Removed();
  files::NoteChange("");
  CountChange("rmdir", path);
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

bool FreeSpace(const std::string& folder, uint64_t& bytes) {
  Resolved r;
  if (!Existing(folder, r)) return false;
  if (!r.isDir) return Fail(kErrDirectory);
  struct statvfs fs;
  if (::statvfs(r.host.c_str(), &fs) != 0) return FailErrno();
  bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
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
  Changed("time", path);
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

bool FullPathName(const std::string& path, std::string& full) {
  // The world's path rules make the path absolute; what exists takes its
  // names from the disk. A drive the world lacks still has a full form.
  winpath::Path parsed;
  uint32_t error = 0;
  if (!winpath::Parse(path, Process().currentDirectory, parsed, error)) return Fail(error);
  Resolved r;
  if (Resolve(path, r, error)) parsed.names = r.diskNames;
  full = parsed.Text();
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

// ---- folders opened once; their files by name relative to the handle ----

struct Folder::Impl {
  std::string path;  // Windows, with one trailing backslash
  std::string host;
  std::string id;
  int fd = -1;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

Folder::Folder() = default;
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

namespace {

std::string IdOf(const struct stat& st) {
  return std::to_string(static_cast<uint64_t>(st.st_dev)) + ":" +
         std::to_string(static_cast<uint64_t>(st.st_ino));
}

// The resolved host folder of a path, with ListFolder's errors.
bool HostFolder(const std::string& path, Resolved& r) {
  if (!ResolveOrFail(path, r)) return false;
  if (!r.exists) return Fail(kErrPathNotFound);
  if (!r.isDir) return Fail(kErrDirectory);
  return true;
}

}  // namespace

bool Folder::Open(const std::string& path) {
  impl_.reset();
  Resolved r;
  if (!HostFolder(path, r)) return false;
  auto impl = std::make_unique<Impl>();
  impl->fd = ::open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (impl->fd < 0 || ::fstat(impl->fd, &st) != 0) return FailErrno();
  impl->path = path.empty() || path.back() == '\\' ? path : path + "\\";
  impl->host = r.host;
  impl->id = IdOf(st);
  impl_ = std::move(impl);
  return true;
}

bool Folder::IsOpen() const { return impl_ != nullptr; }
const std::string& Folder::Path() const { return impl_->path; }
const std::string& Folder::Id() const { return impl_->id; }

bool Folder::List(std::vector<Entry>& entries) const {
  entries.clear();
  int fd = ::openat(impl_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailErrno();
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int e = errno;
    ::close(fd);
    errno = e;
    return FailErrno();
  }
  try {
    NoteListing(impl_->path);
  } catch (...) {
    ::closedir(d);
    throw;
  }
  return ReadEntries(d, impl_->host, entries);
}

namespace {

bool CopyEntryHashingOrNot(const Folder& from, const Entry& file, const Folder& to,
                           const std::string& name, const Entry* target,
                           const std::string& tempName, uint32_t& attributes, bool hash) {
  const Folder::Impl& s = *from.impl();
  const Folder::Impl& t = *to.impl();
  std::string destPath = t.path + (target ? target->name : name);
  // A FIFO or device is refused instead of blocking.
  int in = ::openat(s.fd, AnsiToUtf8(file.name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return FailErrno();
  struct stat st;
  bool stated = ::fstat(in, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    int e = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    ::close(in);
    errno = e;
    return FailErrno();
  }
  // O_NONBLOCK does not change reads of a regular file: it stays set.
  if (target && !BeforeChange(t.path + target->name)) {
    ::close(in);
    return false;
  }
  if (target && (target->attributes & (kDirectory | kReadOnly))) {
    ::close(in);
    return Fail(kErrAccessDenied);
  }
  if (faults::Fail(faults::Kind::Copy, destPath)) {
    ::close(in);
    return false;
  }
  // An existing target is replaced by a complete copy only; a new one is
  // written under its own name.
  std::string dest = AnsiToUtf8(target ? tempName : name);
  mode_t mode = st.st_mode & 07777;
  int out = ::openat(t.fd, dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
  if (out < 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return FailErrno();
  }
  std::string digest;
  bool ok = hash ? CopyDataHashing(in, out, st.st_size, digest) : CopyData(in, out, st.st_size);
  if (ok) ThrottleWrite(t.path, static_cast<uint64_t>(st.st_size));
  if (ok) {
    if (mode & (ProcessUmask() | 07000)) ::fchmod(out, mode);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    // Archive alone is what a file without stored attributes reads as.
    if (file.attributes != kArchive) SetHostAttributesFd(out, file.attributes);
  }
  int e = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  ::close(in);
  if (ok && target && ::renameat(t.fd, dest.c_str(), t.fd, AnsiToUtf8(target->name).c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlinkat(t.fd, dest.c_str(), 0);
    errno = e;
    return FailErrno();
  }
  attributes = file.attributes;
  Changed("copy", destPath);
  // The digest goes with the file as it is now; a later change of it moves
  // its change time on.
  struct stat now;
  if (hash && ::fstatat(t.fd, AnsiToUtf8(target ? target->name : name).c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0)
    RememberCopyDigest(now, digest);
  return true;
}

}  // namespace

bool CopyEntry(const Folder& from, const Entry& file, const Folder& to, const std::string& name,
               const Entry* target, const std::string& tempName, uint32_t& attributes) {
  return CopyEntryHashingOrNot(from, file, to, name, target, tempName, attributes, false);
}

bool DeleteEntry(const Folder& folder, const Entry& file) {
  const Folder::Impl& f = *folder.impl();
  if (file.attributes & (kDirectory | kReadOnly)) return Fail(kErrAccessDenied);
  if (!BeforeChange(f.path + file.name)) return false;
  if (faults::Fail(faults::Kind::Delete, f.path + file.name)) return false;
  if (::unlinkat(f.fd, AnsiToUtf8(file.name).c_str(), 0) != 0) return FailErrno();
  Changed("delete", f.path + file.name);
  return true;
}

bool FolderId(const std::string& path, std::string& id) {
  Resolved r;
  if (!HostFolder(path, r)) return false;
  struct stat st;
  if (::stat(r.host.c_str(), &st) != 0) return FailErrno();
  id = IdOf(st);
  return true;
}

bool FolderChain(const std::string& path, std::vector<std::string>& ids) {
  ids.clear();
  Resolved r;
  if (!HostFolder(path, r)) return false;
  // The host folder with every link on its way resolved (a world's drives,
  // shares and folders may be links), then each folder that holds it.
  char buf[PATH_MAX];
  if (!::realpath(r.host.c_str(), buf)) return FailErrno();
  for (std::string p = buf;;) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return FailErrno();
    ids.push_back(IdOf(st));
    if (p == "/") break;
    p = HostFolderOf(p);
  }
  return true;
}

void DriveRootIds(std::vector<std::string>& ids) {
  ids.clear();
  const World& w = CurrentWorld();
  std::vector<std::string> hosts;
  for (const auto& drive : w.drives) hosts.push_back(drive.second);
  for (const Share& share : w.shares) hosts.push_back(share.host);
  for (const std::string& host : hosts) {
    struct stat st;
    if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ids.push_back(IdOf(st));
  }
}

}  // namespace zel::files

namespace zel::hash {

bool CopyEntryHashing(const files::Folder& from, const files::Entry& file, const files::Folder& to,
                      const std::string& name, const files::Entry* target,
                      const std::string& tempName, uint32_t& attributes) {
  return files::CopyEntryHashingOrNot(from, file, to, name, target, tempName, attributes, true);
}

}  // namespace zel::hash
