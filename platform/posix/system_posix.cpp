// The machine as the world describes it: environment, name, version,
// restarts (recorded, then the program ends as Windows would end it).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/posix/internal.h"
#include "platform/posix/world.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace zel::sys {

using namespace zel::posix;

namespace {

// When true, ExitWindows and InitiateShutdown end the process after recording the event. Tests
// turn it off through SetRestartEndsProgramForTests or posix::SetRestartEndsProgram.
bool g_restartEnds = true;
// Tells a command line that was set, even an empty one, apart from none set. CommandLine falls
// back to /proc only in the second case.
bool g_commandLineSet = false;
std::string g_commandLine;

// These bits mean the machine goes down. Any other flags, or none, count as a logoff in
// ExitWindows.
enum : uint32_t { kEwxShutdown = 1, kEwxReboot = 2, kEwxPowerOff = 8 };

// Looks the name up case-insensitively in the world's environment only, ignoring the process
// overlay. The first match wins. On a miss, value is left untouched and no error is set.
bool WorldEnv(const std::string& name, std::string& value) {
  for (const auto& [k, v] : CurrentWorld().environment) {
    if (EqualNoCase(k, name)) {
      value = v;
      return true;
    }
  }
  return false;
}

// Counts the event in state.ini and writes its line to restarts.log.
void Record(const char* counter, const std::string& line) {
  {
    // The state lock is held across read, increment and write, so two recorders cannot lose a
    // count. It is released before the log line is appended.
    WorldLock lock("state");
    IniDoc state = ReadState();
    // Adds one to the stored counter: a stored "3" is written back as "4".
    state.Set("State", counter, std::to_string(LeadingNumber(state.Get("State", counter)) + 1));
    WriteState(state);
  }
  AppendWorldLog("restarts.log", LocalTimeStamp() + " " + line);
}

// std::fflush(nullptr) flushes every stdio stream, because _exit skips buffered output and atexit
// handlers. The exit status is always 0.
void EndLikeWindows() {
  if (!g_restartEnds) return;
  std::fflush(nullptr);
  ::_exit(0);
}

// Windows' standard character set for computer names.
bool ValidComputerName(const std::string& name) {
  // Accepts 1 to 15 characters: a 15-character name passes, a 16-character one fails. Spaces and
  // control bytes (at most ' ') and the listed punctuation are rejected; bytes from 0x80 up pass.
  if (name.empty() || name.size() > 15) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || std::strchr("*+,/:;<=>?[\\]|\"", c)) return false;
  }
  return true;
}

// Rebuilds the arguments from the NUL-separated /proc/self/cmdline, skipping argv[0]. Returns ""
// when the file cannot be read.
std::string ProcCommandLine() {
  std::string raw;
  if (!ReadHostFile("/proc/self/cmdline", raw)) return "";
  std::vector<std::string> args = Split(raw, '\0');
  // The trailing NUL leaves a final empty piece, which is dropped so the joined line gets no stray
  // blank.
  if (!args.empty() && args.back().empty()) args.pop_back();
  std::string joined;
  // Arguments are joined with single spaces and no quoting, so prog, "a b", c gives "a b c".
  for (size_t i = 1; i < args.size(); ++i) joined += (i > 1 ? " " : "") + args[i];
  return Utf8ToAnsi(joined);
}

}  // namespace

// Lookup order: the overlay that SetEnv fills, then the world's environment, then COMPUTERNAME
// from the world's name. Only when all three miss does it fail with kErrEnvVarNotFound.
bool GetEnv(const std::string& name, std::string& value) {
  auto& overlay = Process().environment;
  auto it = overlay.find(name);
  if (it != overlay.end()) {
    value = it->second;
    return true;
  }
  if (WorldEnv(name, value)) return true;
  if (EqualNoCase(name, "COMPUTERNAME")) {
    value = CurrentWorld().computerName;
    return true;
  }
  return Fail(kErrEnvVarNotFound);
}

// Only the process overlay changes; the world's environment is never written. An empty value is
// stored, not removed.
bool SetEnv(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return Fail(kErrInvalidParameter);
  Process().environment[name] = value;
  return true;
}

// Replaces each %NAME% that GetEnv resolves. With A unset and B = "x", "%A%%B%" gives "%A%x": "%A"
// is copied, the "%%" pair is an empty name so one "%" is copied, then %B% expands.
std::string ExpandEnvironment(const std::string& text) {
  const uint32_t keepError = LastErrorCode();  // names that are not set are no error here
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    // A lone '%' with no closing partner is copied with the rest of the text unchanged.
    size_t close = text.find('%', i + 1);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    std::string name = text.substr(i + 1, close - i - 1);
    std::string value;
    if (!name.empty() && GetEnv(name, value)) {
      out += value;
      i = close + 1;
    } else {
      // Not set: the text stays, and the closing % may open the next name.
      out += text.substr(i, close - i);
      i = close;
    }
  }
  // GetEnv calls Fail on each unset name. Restoring the saved code hides those misses from the
  // caller.
  SetLastErrorCode(keepError);
  return out;
}

// Reads SystemRoot, then windir, from the world only. Trailing backslashes are stripped but never
// below three characters, so "d:\win\\" becomes "d:\win" and "c:\" keeps its separator. An unset
// or empty value gives "c:\windows".
std::string WindowsDirectory() {
  std::string dir;
  if ((WorldEnv("SystemRoot", dir) || WorldEnv("windir", dir)) && !dir.empty()) {
    while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    return dir;
  }
  return "c:\\windows";
}

// Always succeeds with the world's current name. SetComputerName only stores a pending name, so
// this result does not change after it.
bool GetComputerName(std::string& name) {
  name = CurrentWorld().computerName;
  return true;
}

// Fails with kErrInvalidParameter on a bad name and with kErrAccessDenied when the world has no
// folder. The pending name goes into state.ini under the state lock; if that write fails, the
// registry is not touched.
bool SetComputerName(const std::string& name) {
  if (!ValidComputerName(name)) return Fail(kErrInvalidParameter);
  if (CurrentWorld().folder.empty()) return Fail(kErrAccessDenied);
  {
    WorldLock lock("state");
    IniDoc state = ReadState();
    state.Set("State", "PendingComputerName", AnsiToUtf8(name));
    if (!WriteState(state)) return false;
  }
  // Where Windows keeps the name for the next start.
  registry::WriteString(registry::Hive::LocalMachine,
                        "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                        "ComputerName", name);
  // The registry write's result is not checked; success clears the last error whatever it left.
  SetLastErrorCode(0);
  return true;
}

// Same as SetComputerName, and also writes the TCP/IP "NV Hostname" value.
bool SetComputerNameEx(const std::string& name) {
  if (!SetComputerName(name)) return false;
  registry::WriteString(registry::Hive::LocalMachine,
                        "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "NV Hostname",
                        name);
  SetLastErrorCode(0);
  return true;
}

// Copies the four fields from the world; always succeeds.
bool GetOsVersion(OsVersion& version) {
  const World& w = CurrentWorld();
  version.platformId = w.platformId;
  version.major = w.major;
  version.minor = w.minor;
  version.build = w.build;
  return true;
}

// Sets the flag that InitiateShutdown and the going-down cases of ExitWindows require.
void EnableShutdownPrivilege() { Process().shutdownPrivilege = true; }

// Only shutdown, reboot or power-off need the privilege; a logoff does not. The reboot bit wins,
// so flags 3 (shutdown | reboot) are counted as a restart. Reserved is logged as a signed number.
bool ExitWindows(uint32_t flags, uint32_t reserved) {
  bool down = (flags & (kEwxShutdown | kEwxReboot | kEwxPowerOff)) != 0;
  if (down && !Process().shutdownPrivilege) return Fail(kErrPrivilegeNotHeld);
  std::string line = "ExitWindowsEx flags=" + std::to_string(flags) +
                     " reserved=" + std::to_string(static_cast<int32_t>(reserved));
  if (flags & kEwxReboot)
    Record("Restarts", line + " (restart)");
  else if (down)
    Record("Shutdowns", line + " (shutdown)");
  else
    Record("Logoffs", line + " (logoff)");
  // When restarts do not end the program, the caller continues and gets true.
  EndLikeWindows();
  return true;
}

// Always requires the privilege. The message is logged between quotes exactly as given.
bool InitiateShutdown(const std::string& message, uint32_t timeoutSeconds, bool forceAppsClosed,
                      bool rebootAfterShutdown) {
  if (!Process().shutdownPrivilege) return Fail(kErrPrivilegeNotHeld);
  std::string line = "InitiateSystemShutdown timeout=" + std::to_string(timeoutSeconds) +
                     " force=" + (forceAppsClosed ? "1" : "0") +
                     " reboot=" + (rebootAfterShutdown ? "1" : "0") + " message='" + message + "'";
  if (rebootAfterShutdown)
    Record("Restarts", line + " (restart)");
  else
    Record("Shutdowns", line + " (shutdown)");
  EndLikeWindows();
  return true;
}

void SetRestartEndsProgramForTests(bool ends) { g_restartEnds = ends; }

// Joins argv[1..] with spaces and no quoting. posix::SetCommandLine then converts the result from
// UTF-8 to ANSI.
void SetProgramArguments(int argc, char** argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) joined += (i > 1 ? " " : "") + std::string(argv[i]);
  posix::SetCommandLine(joined);
}

std::string CommandLine() { return g_commandLineSet ? g_commandLine : ProcCommandLine(); }

// The Linux thread id comes from the raw gettid syscall.
uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }
uint32_t CurrentProcessId() { return static_cast<uint32_t>(::getpid()); }

bool PreviousInstanceRunning() {
  // An instance holds the lock of its executable's name in its world for
  // as long as it lives; a second one cannot take it.
  static int held = -1;
  static std::string heldFor;
  std::string dir = WorldFile("run");
  if (dir.empty()) return false;
  std::string name = files::ProgramPath();
  // Takes the part after the last backslash and lowercases it. With no backslash, npos + 1 is 0,
  // so the whole path is used.
  name = Lower(name.substr(name.find_last_of('\\') + 1));
  std::string lockFile = dir + "/instance-" + AnsiToUtf8(name) + ".lock";
  // A repeated call for the same file returns at once. A fresh open and flock in this same process
  // would conflict with its own lock and wrongly report another instance.
  if (held >= 0 && heldFor == lockFile) return false;
  if (!MakeHostDirs(dir)) return false;
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A missing run folder, a failed mkdir or a failed open all count as no other instance.
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    ::close(fd);
    // Only EWOULDBLOCK means another process holds the lock; any other flock error counts as none.
    return e == EWOULDBLOCK;
  }
  // When the lock file changes, for example after a world change, the old lock is released. The
  // new descriptor stays open for the life of the process.
  if (held >= 0) ::close(held);
  held = fd;
  heldFor = lockFile;
  return false;
}

std::string LocalTimeStamp() { return FormatLocalTime(static_cast<int64_t>(std::time(nullptr))); }

int ScreenWidth() { return CurrentWorld().screenWidth; }

// A world maps its drives onto folders; none is a network connection, and
// it has no windows.
bool DriveRemoteName(const std::string&, std::string&) { return false; }
// Always false: a world has no windows.
bool WindowExists(const std::string&) { return false; }
int ScreenHeight() { return CurrentWorld().screenHeight; }

namespace posix {
void SetRestartEndsProgram(bool ends) { g_restartEnds = ends; }
bool RestartEndsProgram() { return g_restartEnds; }
// Stores the arguments as ANSI and marks them set, so CommandLine stops reading /proc.
void SetCommandLine(const std::string& utf8Arguments) {
  g_commandLine = Utf8ToAnsi(utf8Arguments);
  g_commandLineSet = true;
}
}  // namespace posix

}  // namespace zel::sys
