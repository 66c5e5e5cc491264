/*
 * Maps a Windows machine onto a "world" folder on the host. It holds an INI document type kept
 * line by line, a mapping of errno to Windows errors, file writes that replace through a rename,
 * file attributes kept in an extended attribute, the loaded world with its drives, shares and
 * machine values, and the resolution of Windows paths to host paths. CurrentWorld loads the folder
 * named by ZELNAME_WORLD on first use and again whenever that variable changes, and each load
 * resets the process state. Process, WorldFile and Resolve all pass through it. Shared INI files
 * are read, changed and written under WorldLock, an flock on a file in the world's run folder.
 */
#include "platform/posix/world.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <ctime>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/posix/internal.h"

namespace zel::posix {

// ---------------------------------------------------------------- IniDoc

namespace {

std::string TrimAll(const std::string& s) { return TrimWhite(s); }

// A header is a trimmed line that starts with '[' and holds a ']'. Its name is the trimmed text
// between them, and anything after ']' is ignored, so "[ Drives ] ; x" gives "Drives". "[abc"
// without ']' is neither a header nor a key line.
bool SectionHeader(const std::string& line, std::string& name) {
  std::string t = TrimAll(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  name = TrimAll(t.substr(1, close - 1));
  return true;
}

// Lines starting with ';', '#' or '[' are not keys. The split is at the first '=', so "a=b=c"
// gives key "a" and value "b=c". An empty key is rejected, while an empty value is accepted.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
  std::string t = TrimAll(line);
  if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = TrimAll(t.substr(0, eq));
  value = TrimAll(t.substr(eq + 1));
  return !key.empty();
}

}  // namespace

// Every line is kept, comments and blanks included, so Text writes the document back with only the
// edited lines changed. Lines split at '\n' and lose one trailing '\r', and a final newline adds
// no empty line. Because Text ends each line with '\n', a CRLF file comes back with LF endings.
void IniDoc::Parse(const std::string& text) {
  lines_.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(line);
    start = end + 1;
  }
}

std::string IniDoc::Text() const {
  std::string s;
  for (const std::string& l : lines_) s += l + "\n";
  return s;
}

// Only the first section of that name, matched without case, is searched, and its first matching
// key wins. When the key is absent, value is left untouched and the result is false.
bool IniDoc::Get(const std::string& section, const std::string& key, std::string& value) const {
  bool in = false, seen = false;
  for (const std::string& l : lines_) {
    std::string name, k, v;
    if (SectionHeader(l, name)) {
      if (seen && in) return false;  // only the first section of that name counts
      in = EqualNoCase(name, section);
      seen = seen || in;
      continue;
    }
    if (in && KeyLine(l, k, v) && EqualNoCase(k, key)) {
      value = v;
      return true;
    }
  }
  return false;
}

// The fallback applies only when the key is absent; a key that is present but empty gives "".
std::string IniDoc::Get(const std::string& section, const std::string& key,
                        const std::string& fallback) const {
  std::string v;
  return Get(section, key, v) ? v : fallback;
}

// Follows the same first-section rule as Get; duplicate keys are all returned, in file order.
std::vector<std::pair<std::string, std::string>> IniDoc::Entries(const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  bool in = false, seen = false;
  for (const std::string& l : lines_) {
    std::string name, k, v;
    if (SectionHeader(l, name)) {
      if (seen && in) break;
      in = EqualNoCase(name, section);
      seen = seen || in;
      continue;
    }
    if (in && KeyLine(l, k, v)) out.emplace_back(k, v);
  }
  return out;
}

// Every header in file order, duplicates included, so a repeated section is listed twice.
std::vector<std::string> IniDoc::Sections() const {
  std::vector<std::string> names;
  for (const std::string& l : lines_) {
    std::string name;
    if (SectionHeader(l, name)) names.push_back(name);
  }
  return names;
}

// Replaces the first matching key of the first matching section. Otherwise the line goes after the
// section's last non-blank line, so blank lines before the next header stay below it: "[A]",
// "x=1", "", "[B]" with Set(A, y, 2) gives "[A]", "x=1", "y=2", "", "[B]". A missing section is
// appended at the end, after a blank line when the last line is not blank.
void IniDoc::Set(const std::string& section, const std::string& key, const std::string& value) {
  // Written as key=value without spaces, whatever the replaced line looked like.
  std::string line = key + "=" + value;
  size_t sectionLine = std::string::npos, lastInSection = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string name, k, v;
    if (SectionHeader(lines_[i], name)) {
      if (sectionLine != std::string::npos) break;
      if (EqualNoCase(name, section)) sectionLine = lastInSection = i;
      continue;
    }
    if (sectionLine == std::string::npos) continue;
    if (KeyLine(lines_[i], k, v) && EqualNoCase(k, key)) {
      lines_[i] = line;
      return;
    }
    if (!TrimAll(lines_[i]).empty()) lastInSection = i;
  }
  if (sectionLine == std::string::npos) {
    if (!lines_.empty() && !TrimAll(lines_.back()).empty()) lines_.push_back("");
    lines_.push_back("[" + section + "]");
    lines_.push_back(line);
    return;
  }
  lines_.insert(lines_.begin() + static_cast<long>(lastInSection) + 1, line);
}

// Removes only the first matching key. Unlike Get, every section of that name is searched until
// that first hit, and later duplicates stay.
void IniDoc::Remove(const std::string& section, const std::string& key) {
  bool in = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string name, k, v;
    if (SectionHeader(lines_[i], name)) {
      in = EqualNoCase(name, section);
      continue;
    }
    if (in && KeyLine(lines_[i], k, v) && EqualNoCase(k, key)) {
      lines_.erase(lines_.begin() + static_cast<long>(i));
      return;
    }
  }
}

// ---------------------------------------------------------------- errors

uint32_t ErrnoToWindows(int err) {
  // Any errno not listed here maps to access denied, as EISDIR and EROFS do.
  switch (err) {
    case 0:
      return kErrSuccess;
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return kErrAccessDenied;
    case EEXIST:
      return kErrAlreadyExists;
    case ENOTEMPTY:
      return kErrDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
      return kErrDiskFull;
    case ENAMETOOLONG:
      return kErrFilenameTooLong;
    case EBUSY:
    case ETXTBSY:
      return kErrSharingViolation;
    case ENOMEM:
      return kErrNotEnoughMemory;
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case EINVAL:
      return kErrInvalidParameter;
    case EBADF:
      return kErrInvalidHandle;
    case EIO:
      return kErrNotReady;
    case ENOTSUP:
      return kErrNotSupported;
    case ENOEXEC:
      return kErrNotSupported;
    case ESRCH:
      return kErrInvalidParameter;
    default:
      return kErrAccessDenied;
  }
}

// Reads errno, so it has to follow the failing call before anything else changes errno. It always
// returns false so a caller can write "return FailErrno();".
bool FailErrno() {
  SetLastErrorCode(ErrnoToWindows(errno));
  return false;
}

bool Fail(uint32_t code) {
  // Always false, for the same "return Fail(code);" use.
  SetLastErrorCode(code);
  return false;
}

// ---------------------------------------------------------------- host files

const char kTempPrefix[] = ".zelname-tmp-";

int OpenRegularForReading(const std::string& host) {
  // O_NONBLOCK keeps open from hanging on a FIFO. Anything but a regular file fails with EISDIR
  // for a folder and EACCES otherwise, and nonblocking mode is cleared before the file is read.
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    ::close(fd);
    errno = e;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Reads in 64 KiB chunks and retries on EINTR. On failure, data may hold part of the file, and
// errno is the read's error, restored after the close.
bool ReadHostFile(const std::string& host, std::string& data) {
  data.clear();
  int fd = OpenRegularForReading(host);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

namespace {

// Loops because write may take fewer bytes than asked. EINTR is retried; any other error returns
// false with errno set.
bool WriteFd(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// "a/b" gives "a", "/a" gives "/", and "a" gives ".".
std::string DirName(const std::string& p) {
  size_t s = p.find_last_of('/');
  if (s == std::string::npos) return ".";
  if (s == 0) return "/";
  return p.substr(0, s);
}

std::string BaseName(const std::string& p) {
  size_t s = p.find_last_of('/');
  return s == std::string::npos ? p : p.substr(s + 1);
}

}  // namespace

// The temporary file sits in the target's folder so the rename replaces the target on the same
// file system. Its name carries the process id and a per-process counter, and O_EXCL keeps two
// writers off the same file. An existing target keeps its permission bits; a new one gets 0666
// less the umask.
bool WriteHostFileAtomic(const std::string& host, const std::string& data) {
  static unsigned counter = 0;
  mode_t mode = 0666;
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string tmp = DirName(host) + "/" + kTempPrefix + BaseName(host) + "." +
                    std::to_string(::getpid()) + "." + std::to_string(++counter);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // The mode given to open is cut by the umask, so an existing file's bits are set again
  // explicitly.
  if (mode != 0666) ::fchmod(fd, mode);
  bool ok = WriteFd(fd, data);
  // Saved at once, so the errno reported is the first failure's and not one from close or unlink.
  int e = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(tmp.c_str(), host.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    errno = e;
  }
  return ok;
}

// Missing parents are created first, recursively. EEXIST is accepted for a folder made meanwhile
// by someone else. A path that exists but is not a folder gives false.
bool MakeHostDirs(const std::string& host) {
  if (host.empty()) return false;
  struct stat st;
  if (::stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = DirName(host);
  if (parent != host && !MakeHostDirs(parent)) return false;
  return ::mkdir(host.c_str(), 0777) == 0 || errno == EEXIST;
}

// Day first, then month and four-digit year separated by dots, then 24-hour time with seconds.
std::string FormatLocalTime(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Best effort: nothing happens when there is no world folder or the log cannot be opened. O_APPEND
// puts each line at the current end, even with several processes writing. The line is converted
// from ANSI to UTF-8.
void AppendWorldLog(const std::string& name, const std::string& line) {
  std::string dir = WorldFile("log");
  if (dir.empty() || !MakeHostDirs(dir)) return;
  int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  WriteFd(fd, AnsiToUtf8(line) + "\n");
  ::close(fd);
}

// Blocks until it holds an exclusive flock on run/<name>.lock, which lasts until the destructor
// closes the file. When the folder or lock file cannot be made, the caller goes on without a lock.
WorldLock::WorldLock(const std::string& name) {
  std::string dir = WorldFile("run");
  if (dir.empty() || !MakeHostDirs(dir)) return;
  fd_ = ::open((dir + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    // Only EINTR is retried; any other flock error leaves the file open without the lock.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

WorldLock::~WorldLock() {
  if (fd_ >= 0) ::close(fd_);
}

// A missing file gives an empty document, so every Get returns its fallback. Callers that change
// state hold the "state" lock around the read and the write.
IniDoc ReadState() {
  IniDoc doc;
  std::string text;
  std::string file = WorldFile("state.ini");
  if (!file.empty() && ReadHostFile(file, text)) doc.Parse(text);
  return doc;
}

bool WriteState(const IniDoc& state) {
  std::string file = WorldFile("state.ini");
  if (file.empty()) return Fail(kErrPathNotFound);
  if (!WriteHostFileAtomic(file, state.Text())) return FailErrno();
  return true;
}

// ---------------------------------------------------------------- attributes

const char kAttribXattr[] = "user.zelname.attrib";

namespace {
// The attributes a file keeps; the rest is derived (directory, normal).
const uint32_t kStorable = files::kReadOnly | files::kHidden | files::kSystem | files::kArchive |
                           0x100 /* temporary */ | 0x2000 /* not content indexed */;
}  // namespace

// The attributes are stored as decimal text. An absent or empty attribute gives false, and bits
// outside kStorable are dropped. The buffer takes at most 31 characters.
bool StoredAttributes(const std::string& host, uint32_t& stored) {
  char buf[32];
  ssize_t n = ::getxattr(host.c_str(), kAttribXattr, buf, sizeof buf - 1);
  if (n <= 0) return false;
  buf[n] = 0;
  stored = static_cast<uint32_t>(std::strtoul(buf, nullptr, 10)) & kStorable;
  return true;
}

// A folder with nothing stored returns only the directory bit. A file whose stored value is 0
// returns kNormal, since the result is never 0.
uint32_t HostAttributes(const std::string& host, bool isDir) {
  uint32_t a;
  // Windows gives new files the archive attribute and new folders none.
  if (!StoredAttributes(host, a)) a = isDir ? 0u : static_cast<uint32_t>(files::kArchive);
  if (isDir) a |= files::kDirectory;
  return a == 0 ? static_cast<uint32_t>(files::kNormal) : a;
}

bool SetHostAttributes(const std::string& host, uint32_t attributes) {
  // Only storable bits are written, so directory and normal are never kept on disk.
  std::string v = std::to_string(attributes & kStorable);
  return ::setxattr(host.c_str(), kAttribXattr, v.data(), v.size(), 0) == 0;
}

bool SetHostAttributesFd(int fd, uint32_t attributes) {
  std::string v = std::to_string(attributes & kStorable);
  return ::fsetxattr(fd, kAttribXattr, v.data(), v.size(), 0) == 0;
}

// ---------------------------------------------------------------- the world

namespace {

// The cached world, replaced whenever ZELNAME_WORLD changes.
World g_world;
// The ZELNAME_WORLD value the cached world was loaded from.
std::string g_worldEnv;
// False until the first load, so an empty variable still causes one load.
bool g_everLoaded = false;
// Per-process state, reset to the world's start directory on each load.
ProcessState g_process;

// When realpath fails, e.g. for a path that does not exist, the text comes back unchanged.
std::string Canonical(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf)) return buf;
  return p;
}

// An absolute value is used as it is; a relative one is taken below base.
std::string HostJoin(const std::string& base, const std::string& p) {
  if (!p.empty() && p[0] == '/') return p;
  if (base.empty()) return p;
  return base + "/" + p;
}

// A lone "/" is kept.
std::string StripSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Drops trailing backslashes but keeps a drive root: "c:\work\" gives "c:\work", "c:\" stays, and
// "c:" becomes "c:\".
std::string NoTrailingBackslash(std::string p) {
  while (p.size() > 3 && p.back() == '\\') p.pop_back();
  if (p.size() == 2 && p[1] == ':') p += '\\';
  return p;
}

std::string SelfExe() {
  char buf[PATH_MAX];
  // Linux's /proc link; an empty result when it cannot be read.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  return buf;
}

// Starts from a default World so nothing of a previous load remains. With no folder, the machine
// values stay at World's defaults and not at the fallbacks below. A missing world.ini leaves
// loaded false, and the fallbacks then apply.
void LoadInto(World& w, const std::string& folder) {
  w = World();
  if (folder.empty()) return;
  w.folder = StripSlashes(Canonical(folder));
  std::string text;
  if (ReadHostFile(w.folder + "/world.ini", text)) {
    w.ini.Parse(text);
    w.loaded = true;
  }
  for (auto& [key, value] : w.ini.Entries("Drives")) {
    std::string k = Lower(key);
    // Drive keys are "c" or "c:" in any case; anything else is skipped. Values are taken relative
    // to the world folder.
    if (k.size() == 2 && k[1] == ':') k.pop_back();
    if (k.size() != 1 || k[0] < 'a' || k[0] > 'z') continue;
    w.drives[k[0]] = StripSlashes(HostJoin(w.folder, value));
  }
  for (auto& [key, value] : w.ini.Entries("Shares")) {
    // Leading separators are dropped, and the key splits at its first separator into server and
    // share, so "srv\a\b" gives share "a\b". A key without a separator is skipped.
    std::string k = key;
    while (!k.empty() && (k[0] == '\\' || k[0] == '/')) k.erase(0, 1);
    size_t sep = k.find_first_of("\\/");
    if (sep == std::string::npos) continue;
    std::string share = k.substr(sep + 1);
    while (!share.empty() && (share.back() == '\\' || share.back() == '/')) share.pop_back();
    w.shares.push_back(
        {Utf8ToAnsi(k.substr(0, sep)), Utf8ToAnsi(share), StripSlashes(HostJoin(w.folder, value))});
  }
  // [Throttle] \\PANEL1\d$=100: the share's link carries 100 Mbit/s.
  for (auto& [key, value] : w.ini.Entries("Throttle")) {
    // The key is normalised as under [Shares] and compared without case with "server\share". A
    // value of zero or less, or one that is not a number, is ignored. 100 Mbit/s becomes
    // 12,500,000 bytes per second. This loop only updates shares already read above.
    std::string k = key;
    while (!k.empty() && (k[0] == '\\' || k[0] == '/')) k.erase(0, 1);
    while (!k.empty() && (k.back() == '\\' || k.back() == '/')) k.pop_back();
    double mbit = std::atof(value.c_str());
    if (mbit <= 0) continue;
    for (Share& s : w.shares)
      if (EqualNoCase(Utf8ToAnsi(k), s.server + "\\" + s.share)) s.bytesPerSecond = mbit * 1e6 / 8;
  }
  for (auto& [key, value] : w.ini.Entries("Environment"))
    w.environment.emplace_back(Utf8ToAnsi(key), Utf8ToAnsi(value));

  const IniDoc& ini = w.ini;
  w.computerName = Utf8ToAnsi(ini.Get("Machine", "ComputerName", "ZELPC"));
  auto number = [&](const char* key, uint32_t fallback) {
    std::string v = ini.Get("Machine", key);
    // A missing or empty key takes the fallback; otherwise the leading number counts, so "2600abc"
    // gives 2600.
    return v.empty() ? fallback : static_cast<uint32_t>(LeadingNumber(v));
  };
  w.platformId = number("PlatformId", 2);
  w.major = number("Major", 5);
  w.minor = number("Minor", 1);
  w.build = number("Build", 2600);
  w.screenWidth = static_cast<int>(number("ScreenWidth", 1024));
  w.screenHeight = static_cast<int>(number("ScreenHeight", 768));
  w.startDirectory =
      NoTrailingBackslash(Utf8ToAnsi(ini.Get("Machine", "CurrentDirectory", "c:\\")));
  // The registry file is relative to the world folder unless its path is absolute.
  w.registryFile = HostJoin(w.folder, ini.Get("Registry", "File", "registry.reg"));

  std::string programDir = Utf8ToAnsi(ini.Get("Machine", "ProgramDir"));
  if (!programDir.empty()) {
    w.programDir = NoTrailingBackslash(programDir);
    // "c:\" gives "c:\zelname.exe", and "d:\tools" gives "d:\tools\zelname.exe".
    w.programPath = w.programDir + (w.programDir.back() == '\\' ? "" : "\\") + "zelname.exe";
  }
}

void ResetProcess() {
  g_process = ProcessState();
  // An empty start directory falls back to c:\.
  g_process.currentDirectory = g_world.startDirectory.empty() ? "c:\\" : g_world.startDirectory;
}

void FinishProgramPath() {
  // A ProgramDir from world.ini already set both values in LoadInto.
  if (!g_world.programDir.empty()) return;
  // Without ProgramDir the executable's own place in the world counts.
  std::string exe = SelfExe();
  std::string win = exe.empty() ? "" : HostToWindows(exe);
  if (!win.empty()) {
    g_world.programPath = win;
    size_t slash = win.find_last_of('\\');
    // "c:\tools\zelname.exe" gives "c:\tools", and an executable at a drive root gives "c:\".
    g_world.programDir = NoTrailingBackslash(win.substr(0, slash + 1));
  } else {
    // Used when the executable lies under no drive of the world.
    g_world.programDir = "c:\\";
    g_world.programPath = "c:\\zelname.exe";
  }
}

bool LoadWorld(const std::string& folder) {
  LoadInto(g_world, folder);
  g_world.roots.clear();
  // The canonical host folders of all drives and shares, which InsideWorld accepts links into.
  for (const auto& [letter, host] : g_world.drives) g_world.roots.push_back(Canonical(host));
  for (const Share& s : g_world.shares) g_world.roots.push_back(Canonical(s.host));
  // Set before FinishProgramPath, whose HostToWindows calls CurrentWorld. With the flag set and
  // g_worldEnv already matching, that call returns the world being built instead of loading again.
  g_everLoaded = true;
  FinishProgramPath();
  ResetProcess();
  // True only when world.ini was read; the world is loaded and the process reset either way.
  return g_world.loaded;
}

const char* WorldEnv() {
  const char* e = std::getenv("ZELNAME_WORLD");
  return e ? e : "";
}

}  // namespace

// Paces writes below a throttled share. Each share keeps the time its link is next free, and each
// write pushes that time on by its transfer time and sleeps until then: 1,250,000 bytes at
// 12,500,000 bytes per second add 0.1 s. Only the first share holding the path counts, and the
// schedule is per process.
void ThrottleWrite(const std::string& hostPath, uint64_t bytes) {
  // When each share's link is free again, for this process.
  static std::map<std::string, std::chrono::steady_clock::time_point> freeAt;
  for (const Share& s : CurrentWorld().shares) {
    if (s.bytesPerSecond <= 0) continue;
    const std::string canonical = Canonical(s.host);
    bool below = false;
    // Both the configured and the canonical host path are compared, so a caller may pass either
    // form; the match has to end at a '/'.
    for (const std::string& root : {s.host, canonical})
      below = below || (hostPath.compare(0, root.size(), root) == 0 &&
                        (hostPath.size() == root.size() || hostPath[root.size()] == '/'));
    if (!below) continue;
    auto now = std::chrono::steady_clock::now();
    auto& at = freeAt[s.host];
    // An idle link starts from now, so idle time gives no credit to later writes.
    if (at < now) at = now;
    at += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) / s.bytesPerSecond));
    std::this_thread::sleep_until(at);
    return;
  }
}

const World& CurrentWorld() {
  std::string env = WorldEnv();
  // A changed variable reloads the world, and with it resets the state Process returns.
  if (!g_everLoaded || env != g_worldEnv) {
    g_worldEnv = env;
    LoadWorld(env);
  }
  return g_world;
}

ProcessState& Process() {
  // Called first so that a pending reload replaces g_process before it is handed out.
  CurrentWorld();
  return g_process;
}

void ReloadWorldKeepingProcess() {
  // Keeps the current directory and the rest of the process state across a reload after world.ini
  // changed.
  ProcessState keep = g_process;
  LoadWorld(g_worldEnv);
  g_process = keep;
}

std::string WorldFile(const std::string& relative) {
  const World& w = CurrentWorld();
  // Empty when there is no world folder; callers take an empty name as "no file".
  if (w.folder.empty()) return "";
  return w.folder + "/" + relative;
}

// ---------------------------------------------------------------- paths

bool InsideWorld(const std::string& host) {
  char buf[PATH_MAX];
  // realpath follows links, so a dangling link is never inside. A root "/" takes in every path;
  // otherwise the prefix has to end at a '/', so "/w/c2" is not inside "/w/c".
  if (!::realpath(host.c_str(), buf)) return false;
  const std::string path = buf;
  for (const std::string& root : CurrentWorld().roots)
    if (path == root || root == "/" ||
        (StartsWith(path, root) && path.size() > root.size() && path[root.size()] == '/'))
      return true;
  return false;
}

uint32_t Resolved::MissingError() const {
  // Windows tells a missing last name (file not found) apart from a missing folder on the way
  // (path not found).
  return parentExists ? kErrFileNotFound : kErrPathNotFound;
}

namespace {

bool IsDirHost(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Host folder of a share: [Shares], or the machine's own administrative
// shares (x$) of its drives.
bool ShareRoot(const World& w, const std::string& server, const std::string& share,
               std::string& host, uint32_t& error) {
  // [Shares] entries come first. A server known there but lacking the share gives bad net name,
  // unless the machine itself serves a matching x$ share. A server that is neither known nor the
  // machine gives bad net path.
  bool knownServer = false;
  for (const Share& s : w.shares) {
    if (!EqualNoCase(s.server, server)) continue;
    knownServer = true;
    if (EqualNoCase(s.share, share)) {
      host = s.host;
      return true;
    }
  }
  bool self = EqualNoCase(server, w.computerName) || EqualNoCase(server, "localhost") ||
              server == "127.0.0.1";
  if (self) {
    knownServer = true;
    // "c$" maps to drive c's host folder only when that drive exists.
    if (share.size() == 2 && share[1] == '$') {
      auto it = w.drives.find(LowerAnsi(share[0]));
      if (it != w.drives.end()) {
        host = it->second;
        return true;
      }
    }
  }
  error = knownServer ? kErrBadNetName : kErrBadNetPath;
  return false;
}

// One name below an existing folder: found (in its case on disk), and
// whether it exists (a dangling link is found but missing) and is a folder.
struct Lookup {
  bool found = false, exists = false, isDir = false;
  std::string utf8Name;
};

// Whether a name is on disk (false when not) and what it
// stands for: a link that dangles or leads out of the world is missing.
bool Present(const std::string& host, bool& exists, bool& isDir) {
  // lstat first, so a dangling link still counts as present; the link has to lead to a target
  // inside the world for it to exist.
  exists = isDir = false;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode) && (::stat(host.c_str(), &st) != 0 || !InsideWorld(host))) return true;
  exists = true;
  isDir = S_ISDIR(st.st_mode);
  return true;
}

// The written spelling is tried first. Failing that, FindNameNoCase searches the folder for the
// name without case, a result above 0 meaning found, and utf8Name takes the spelling on disk.
Lookup LookUp(const std::string& dir, const std::string& ansiName) {
  Lookup l;
  std::string exact = AnsiToUtf8(ansiName);
  std::string path = dir + "/" + exact;
  if (!Present(path, l.exists, l.isDir)) {
    if (FindNameNoCase(dir, ansiName, l.utf8Name) <= 0) return l;
    l.found = true;
    Present(dir + "/" + l.utf8Name, l.exists, l.isDir);
    return l;
  }
  l.found = true;
  l.utf8Name = exact;
  return l;
}

}  // namespace

// Maps the root to its drive or share folder, then the names below it, matching them without case
// as Windows does; diskNames holds them as spelled on disk. A missing target still succeeds, with
// exists false and parentExists telling which error fits. Failures are a bad path, an unknown
// drive or share, a missing root folder, or a trailing separator after an existing file.
bool Resolve(const std::string& windowsPath, Resolved& r, uint32_t& error) {
  r = Resolved();
  StartResolving();
  const World& w = CurrentWorld();
  // Relative paths use the current directory of g_process, which CurrentWorld above has already
  // reset on a reload.
  if (!winpath::Parse(windowsPath, g_process.currentDirectory, r.path, error)) return false;
  std::string root;
  if (r.path.unc) {
    if (!ShareRoot(w, r.path.server, r.path.share, root, error)) return false;
  } else {
    auto it = w.drives.find(LowerAnsi(r.path.drive));
    if (it == w.drives.end()) {
      error = kErrPathNotFound;
      return false;
    }
    root = it->second;
  }
  const std::vector<std::string>& names = r.path.names;
  r.host = root;
  // An empty name list skips both fast paths, and the walk below then only checks that the root
  // folder exists.
  r.isRoot = names.empty();
  r.exists = true;
  r.isDir = true;
  r.parentExists = true;
  // Most paths are on disk in the case they are written in: one look at the
  // whole path, or a search of its folder for the last name, saves the walk
  // name by name.
  std::string exact = root;
  for (const std::string& name : names) exact += "/" + AnsiToUtf8(name);
  struct stat st;
  bool fast = false;
  // First fast path: the whole path exists as written.
  if (!names.empty() && ::lstat(exact.c_str(), &st) == 0) {
    fast = true;
    r.host = exact;
    r.diskNames = names;
    // A link counts as what it points to; a dangling one, or one that
    // leads out of the world, is missing.
    if (S_ISLNK(st.st_mode) && (::stat(exact.c_str(), &st) != 0 || !InsideWorld(exact))) {
      r.exists = r.isDir = false;
    } else {
      r.isDir = S_ISDIR(st.st_mode);
    }
  } else if (!names.empty() && errno == ENOENT) {
    // Strips the last name and its '/': root "/w/c" with names a and b gives exact "/w/c/a/b", cut
    // 6 and folder "/w/c/a".
    size_t cut = exact.size() - AnsiToUtf8(names.back()).size() - 1;
    std::string folder = exact.substr(0, cut), disk;
    // The folder is there in this case when it can be searched.
    int found = FindNameNoCase(folder, names.back(), disk);
    if (found >= 0) {
      fast = true;
      r.host = exact;
      r.diskNames = names;
      // With found at 0 the last name is not in the folder: missing, but its parent exists.
      r.exists = r.isDir = false;
      if (found > 0) {
        r.host = folder + "/" + disk;
        r.diskNames.back() = Utf8ToAnsi(disk);
        Present(r.host, r.exists, r.isDir);
      }
    }
  }
  // The walk handles wrong case further up and lstat errors other than ENOENT.
  if (!fast) {
    if (!IsDirHost(root)) {
      error = r.path.unc ? kErrBadNetName : kErrPathNotFound;
      return false;
    }
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      bool last = i + 1 == names.size();
      Lookup l;
      // Once a name is missing or a file, later names are not looked up and are added as written.
      if (r.exists && r.isDir) l = LookUp(r.host, name);
      if (l.found) {
        r.host += "/" + l.utf8Name;
        r.diskNames.push_back(Utf8ToAnsi(l.utf8Name));
        r.exists = l.exists;
        r.isDir = l.isDir;
      } else {
        // For c:\x\y\z with x missing, parentExists turns false and MissingError gives path not
        // found.
        if (!last || !r.exists || !r.isDir) r.parentExists = false;
        r.host += "/" + AnsiToUtf8(name);
        r.diskNames.push_back(name);
        r.exists = false;
        r.isDir = false;
      }
    }
  }
  // "c:\a.txt\" fails when a.txt is a file; a missing target with a trailing separator passes.
  if (r.exists && !r.isDir && r.path.trailingSeparator) {
    error = kErrInvalidName;
    return false;
  }
  return true;
}

bool ResolveOrFail(const std::string& windowsPath, Resolved& r) {
  uint32_t error = 0;
  if (Resolve(windowsPath, r, error)) return true;
  SetLastErrorCode(error);
  return false;
}

// The longest canonical drive root that holds the path wins, so a drive inside another drive's
// folder gets its own paths: with c at /w/c and d at /w/c/data, /w/c/data/x gives "d:\x". Shares
// are not looked at, so a path only under a share gives "".
std::string HostToWindows(const std::string& hostPath) {
  const World& w = CurrentWorld();
  std::string path = Canonical(hostPath);
  std::string best;
  char bestDrive = 0;
  for (auto& [letter, host] : w.drives) {
    std::string root = Canonical(host);
    // Roots no longer than the best so far are skipped, so among equal roots the first one in the
    // map's order stays.
    if (root.size() <= best.size()) continue;
    if (path == root || (StartsWith(path, root) && path.size() > root.size() &&
                         (path[root.size()] == '/' || root == "/"))) {
      best = root;
      bestDrive = letter;
    }
  }
  if (!bestDrive) return "";
  std::string rel = path.substr(best.size());
  while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
  std::string win = std::string(1, bestDrive) + ":\\" + Utf8ToAnsi(rel);
  for (char& c : win)
    if (c == '/') c = '\\';
  return win;
}

}  // namespace zel::posix

// ==================================================================== public

namespace zel::world {

using namespace zel::posix;

// A relative folder is made absolute against the host's working directory and exported in
// ZELNAME_WORLD, which keeps the next CurrentWorld from loading it again. An empty folder leaves
// the variable alone and reloads the world it names. A missing world.ini fails with path not
// found, though the world stays loaded.
bool Load(const std::string& folder) {
  std::string f = folder;
  if (!f.empty()) {
    if (f[0] != '/') {
      char cwd[PATH_MAX];
      if (::getcwd(cwd, sizeof cwd)) f = std::string(cwd) + "/" + f;
    }
    ::setenv("ZELNAME_WORLD", f.c_str(), 1);
  }
  g_worldEnv = WorldEnv();
  if (!LoadWorld(g_worldEnv)) return Fail(kErrPathNotFound);
  return true;
}

std::string Folder() { return CurrentWorld().folder; }

bool ToHostPath(const std::string& windowsPath, std::string& hostPath) {
  Resolved r;
  // Also succeeds for a missing target, giving the host path it would have.
  if (!ResolveOrFail(windowsPath, r)) return false;
  hostPath = r.host;
  return true;
}

bool ToWindowsPath(const std::string& hostPath, std::string& windowsPath) {
  windowsPath = HostToWindows(hostPath);
  if (windowsPath.empty()) return Fail(kErrPathNotFound);
  return true;
}

namespace {
// A world.ini that cannot be read is taken as empty, and the file written then holds only this
// key. The value is stored as UTF-8; callers hold the "world" lock.
bool ChangeWorldIni(const std::string& section, const std::string& key, const std::string& value) {
  std::string file = WorldFile("world.ini");
  if (file.empty()) return Fail(kErrPathNotFound);
  std::string text;
  ReadHostFile(file, text);
  IniDoc doc;
  doc.Parse(text);
  doc.Set(section, key, AnsiToUtf8(value));
  if (!WriteHostFileAtomic(file, doc.Text())) return FailErrno();
  return true;
}
}  // namespace

bool SetWorldValue(const std::string& section, const std::string& key, const std::string& value) {
  {
    WorldLock lock("world");
    // The lock is released before the reload, which keeps the current process state.
    if (!ChangeWorldIni(section, key, value)) return false;
  }
  ReloadWorldKeepingProcess();
  return true;
}

// Read without a lock; a missing key gives "".
std::string StateValue(const std::string& key) { return Utf8ToAnsi(ReadState().Get("State", key)); }

// Applies a pending computer name to world.ini and removes it, counts the boot, writes state.ini,
// then reloads the world with a fresh process state. "world" is taken while "state" is held, so
// code taking both in the other order could deadlock with this.
bool Boot() {
  if (CurrentWorld().folder.empty()) return Fail(kErrPathNotFound);
  {
    WorldLock lock("state");
    IniDoc state = ReadState();
    std::string pending = Utf8ToAnsi(state.Get("State", "PendingComputerName"));
    if (!pending.empty()) {
      WorldLock worldLock("world");
      // When world.ini cannot be written, Boots is not counted and the pending name stays for the
      // next boot.
      if (!ChangeWorldIni("Machine", "ComputerName", pending)) return false;
      state.Remove("State", "PendingComputerName");
    }
    // A missing counter reads as 0, so the first boot stores 1.
    state.Set("State", "Boots", std::to_string(LeadingNumber(state.Get("State", "Boots")) + 1));
    if (!WriteState(state)) return false;
  }
  // A full reload, unlike SetWorldValue: the process state goes back to the start directory.
  LoadWorld(g_worldEnv);
  return true;
}

}  // namespace zel::world
