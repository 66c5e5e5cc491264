// Processes of the host, shown with Windows paths where they run a file of
// the world; command lines of the world started as host processes.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/errors.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/posix/internal.h"
#include "platform/posix/simulators.h"
#include "platform/processes.h"
#include "platform/system.h"

namespace zel::posix {

// Splits the arguments of a command line as the C runtime of Windows does.
std::vector<std::string> SplitArguments(const std::string& s) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < s.size() && (quoted || (s[i] != ' ' && s[i] != '\t'))) {
      if (s[i] == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') {
          ++n;
          ++i;
        }
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (s[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        arg += s[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace zel::posix

namespace zel::proc {

using namespace zel::posix;

namespace {

std::string ReadLink(const std::string& link) {
  char buf[PATH_MAX];
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  std::string s = buf;
  const std::string deleted = " (deleted)";
  if (s.size() > deleted.size() &&
      s.compare(s.size() - deleted.size(), deleted.size(), deleted) == 0)
    s.erase(s.size() - deleted.size());
  return s;
}

std::vector<std::string> ProcArgs(uint32_t pid) {
  std::string raw;
  std::vector<std::string> args;
  if (!ReadHostFile("/proc/" + std::to_string(pid) + "/cmdline", raw)) return args;
  args = Split(raw, '\0');
  if (!args.empty() && args.back().empty()) args.pop_back();
  return args;
}

bool IsShell(const std::string& exe) {
  std::string base = exe.substr(exe.find_last_of('/') + 1);
  return base == "sh" || base == "dash" || base == "bash";
}

// The path a process shows: a Windows path when its program (or the batch
// file a shell runs) is a file of the world, else the host path with
// backslashes.
std::string ShownPath(uint32_t pid, const std::string& exe) {
  // A simulated Windows command shows as its Windows program, whatever
  // program it was forked from.
  std::string comm;
  if (ReadHostFile("/proc/" + std::to_string(pid) + "/comm", comm) &&
      StartsWith(comm, kSimulationTag)) {
    comm = TrimWhite(comm.substr(std::string(kSimulationTag).size()));
    return SimulatedProgramPath(comm);
  }
  std::string win = HostToWindows(exe);
  if (!win.empty()) return win;
  if (IsShell(exe)) {
    std::vector<std::string> args = ProcArgs(pid);
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "-c") break;
      if (!args[i].empty() && args[i][0] == '-') continue;
      std::string script = args[i];
      if (script[0] != '/')
        script = ReadLink("/proc/" + std::to_string(pid) + "/cwd") + "/" + script;
      win = HostToWindows(script);
      if (!win.empty()) return win;
      break;
    }
  }
  std::string shown = Utf8ToAnsi(exe);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

// A process started in another world runs on another machine: it is not
// in this machine's list. Processes without a world are the host's own.
bool OfAnotherWorld(uint32_t pid) {
  std::string env;
  if (!ReadHostFile("/proc/" + std::to_string(pid) + "/environ", env)) return false;
  const std::string key = "ZELNAME_WORLD=";
  for (const std::string& var : Split(env, '\0')) {
    if (var.compare(0, key.size(), key) != 0) continue;
    const std::string ours = CurrentWorld().folder;
    char buf[PATH_MAX];
    std::string theirs = ::realpath(var.c_str() + key.size(), buf) ? buf : var.substr(key.size());
    return theirs != ours;
  }
  return false;
}

// While a process starts, it shows its new program before its environment
// is in place: it cannot be told to which machine it belongs yet.
bool EnvironmentPending(uint32_t pid) {
  std::string env;
  return ReadHostFile("/proc/" + std::to_string(pid) + "/environ", env) && env.empty();
}

// State letter of /proc/<pid>/stat; 0 when the process is gone.
char ProcState(uint32_t pid) {
  std::string stat;
  if (!ReadHostFile("/proc/" + std::to_string(pid) + "/stat", stat)) return 0;
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

void Reap(uint32_t pid) {
  int status;
  while (::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) < 0 && errno == EINTR) {
  }
}

// ---- command lines ----

struct Plan {
  std::string program;            // host file to execute
  std::vector<std::string> argv;  // UTF-8
  std::string directory;          // host working directory
  bool simulated = false;         // a Windows command the child performs itself
  Simulation simulation;
};


bool HasExtension(const std::string& name) {
  size_t slash = name.find_last_of("\\/:");
  size_t dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool FindFile(const std::string& windowsPath, std::string& host) {
  Resolved r;
  uint32_t error;
  if (!Resolve(windowsPath, r, error) || !r.exists || r.isDir) return false;
  host = r.host;
  return true;
}

// A Windows image (it begins with "MZ") started with /regserver or
// /unregserver as its only argument.
bool IsServerRegistration(const std::string& host, const std::vector<std::string>& args) {
  if (args.size() != 1) return false;
  std::string flag = Lower(args[0]);
  if (flag.size() < 2 || (flag[0] != '/' && flag[0] != '-')) return false;
  flag = flag.substr(1);
  if (flag != "regserver" && flag != "unregserver") return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[2];
  bool image = ::read(fd, buf, 2) == 2 && buf[0] == 'M' && buf[1] == 'Z';
  ::close(fd);
  return image;
}

// The program of a command line as CreateProcess finds it: a path, or a
// bare name searched in the program's folder, the current folder, the
// system folders and PATH; ".exe" is added to a name without extension.
// The Windows commands regsvr32, regedit, net, sc, subst and cmd are
// simulated (simulators.h); "cmd /c <line>" runs <line>.
bool ResolveCommand(const std::string& commandLine, Plan& plan, uint32_t& error) {
  std::string line = TrimWhite(commandLine);
  std::string program, rest;
  if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    program = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    rest = close == std::string::npos ? "" : line.substr(close + 1);
  } else {
    size_t blank = line.find_first_of(" \t");
    program = line.substr(0, blank);
    rest = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  if (program.empty()) {
    error = kErrFileNotFound;
    return false;
  }
  std::string command;
  if (IsSimulatedProgram(program, command)) {
    std::vector<std::string> args = SplitArguments(rest);
    if (command == "cmd") {
      // The words after /c (or /k) are a command line of their own.
      size_t i = 0;
      while (i < args.size() && !EqualNoCase(args[i], "/c") && !EqualNoCase(args[i], "/k")) ++i;
      size_t at = FindNoCase(rest, i < args.size() ? args[i] : "/c");
      if (i < args.size() && at != std::string::npos) {
        if (!ResolveCommand(rest.substr(at + 2), plan, error)) return false;
        if (plan.simulated) plan.simulation.line = commandLine;
        return true;
      }
      args.clear();
    }
    plan = Plan();
    plan.simulated = true;
    plan.simulation = Simulation{command, args, commandLine};
    return true;
  }
  std::vector<std::string> names;
  if (!HasExtension(program)) names.push_back(program + ".exe");
  names.push_back(program);

  std::vector<std::string> folders;
  bool bare = program.find_first_of("\\/:") == std::string::npos;
  if (bare) {
    folders.push_back(files::ProgramDir());
    folders.push_back(files::CurrentDirectory());
    folders.push_back(sys::WindowsDirectory() + "\\system32");
    folders.push_back(sys::WindowsDirectory());
    std::string path;
    if (sys::GetEnv("PATH", path))
      for (const std::string& p : Split(path, ';'))
        if (!TrimWhite(p).empty()) folders.push_back(TrimWhite(p));
  } else {
    folders.push_back("");
  }
  std::string host, found;
  for (const std::string& folder : folders) {
    for (const std::string& name : names) {
      std::string candidate = folder.empty()          ? name
                              : folder.back() == '\\' ? folder + name
                                                      : folder + "\\" + name;
      if (FindFile(candidate, host)) {
        found = candidate;
        break;
      }
    }
    if (!found.empty()) break;
  }
  if (found.empty()) {
    error = kErrFileNotFound;
    return false;
  }
  plan = Plan();
  std::vector<std::string> args = SplitArguments(rest);
  if (IsServerRegistration(host, args)) {
    // A component server registering itself: a Windows image cannot run
    // here, its registration is simulated.
    plan.simulated = true;
    std::string full;
    if (!files::LongPathName(found, full)) full = found;
    plan.simulation = Simulation{"regserver", {full, args[0]}, commandLine};
    return true;
  }
  if (EndsWithNoCase(found, ".bat") || EndsWithNoCase(found, ".cmd")) {
    plan.program = "/bin/sh";
    plan.argv = {"/bin/sh", host};
  } else {
    plan.program = host;
    plan.argv = {host};
  }
  for (const std::string& a : args) plan.argv.push_back(AnsiToUtf8(a));
  Resolved cwd;
  uint32_t e;
  if (Resolve(files::CurrentDirectory(), cwd, e) && cwd.exists && cwd.isDir)
    plan.directory = cwd.host;
  return true;
}

// The child performs the command and ends with its exit code. The starter
// goes on once the command's work is done (the child closes its end of a
// pipe), so what a started command changes is in place, as it would be a
// moment later on Windows, and no change lands after the starter is gone.
bool SpawnSimulation(const Plan& plan, pid_t& pid) {
  int done[2];
  if (::pipe(done) != 0) return false;
  std::fflush(nullptr);
  pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(done[0]);
    ::close(done[1]);
    errno = e;
    return false;
  }
  if (pid == 0) {
    std::string name = kSimulationTag + plan.simulation.command;
    ::prctl(PR_SET_NAME, name.substr(0, 15).c_str(), 0, 0, 0);
    // The starter's descriptors stay with the starter: among them are its
    // locks (the instance lock would make the next start a second instance).
    unsigned keep = static_cast<unsigned>(done[1]);
    if (keep > 3) ::close_range(3, keep - 1, 0);
    ::close_range(keep + 1, ~0U, 0);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      if (devnull != 0) ::close(devnull);
    }
    int code = RunSimulation(plan.simulation);
    ::close(done[1]);
    ::_exit(code & 0xFF);
  }
  ::close(done[1]);
  char c;
  while (::read(done[0], &c, 1) < 0 && errno == EINTR) {
  }
  ::close(done[0]);
  // A subst changed the drives of the world description.
  if (ChangesWorld(plan.simulation)) ReloadWorldKeepingProcess();
  return true;
}

bool Spawn(const Plan& plan, pid_t& pid) {
  if (plan.simulated) return SpawnSimulation(plan, pid);
  std::vector<char*> argv;
  for (const std::string& a : plan.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipefd[2];
  if (::pipe2(pipefd, O_CLOEXEC) != 0) return false;
  pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    errno = e;
    return false;
  }
  if (pid == 0) {
    ::close(pipefd[0]);
    if (!plan.directory.empty() && ::chdir(plan.directory.c_str()) != 0) {
    }
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      if (devnull != 0) ::close(devnull);
    }
    ::execv(plan.program.c_str(), argv.data());
    int e = errno;
    ssize_t w = ::write(pipefd[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  ::close(pipefd[1]);
  int childErrno = 0;
  ssize_t n;
  while ((n = ::read(pipefd[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
  }
  ::close(pipefd[0]);
  if (n == static_cast<ssize_t>(sizeof childErrno)) {
    int status;
    ::waitpid(pid, &status, 0);
    errno = childErrno;
    return false;
  }
  return true;
}

}  // namespace

bool ListProcesses(std::vector<ProcessEntry>& processes) {
  processes.clear();
  DIR* d = ::opendir("/proc");
  if (!d) return FailErrno();
  std::vector<uint32_t> pids;
  while (struct dirent* e = ::readdir(d)) {
    char* end;
    unsigned long pid = std::strtoul(e->d_name, &end, 10);
    if (*end == 0 && pid > 0) pids.push_back(static_cast<uint32_t>(pid));
  }
  ::closedir(d);
  std::sort(pids.begin(), pids.end());
  const uint32_t self = static_cast<uint32_t>(::getpid());
  for (uint32_t pid : pids) {
    std::string link = "/proc/" + std::to_string(pid) + "/exe";
    std::string exe = ReadLink(link);
    if (exe.empty()) continue;  // kernel threads, or not ours to open
    if (pid != self) {
      if (OfAnotherWorld(pid) || EnvironmentPending(pid)) continue;
      // The environment read must be the program's: a process that started
      // another program meanwhile is left out this time.
      if (ReadLink(link) != exe) continue;
    }
    // This program is the one the world says it is (GetModuleFileName and
    // the process list agree on Windows too).
    processes.push_back({pid, pid == self ? files::ProgramPath() : ShownPath(pid, exe)});
  }
  return true;
}

bool TerminateProcessById(uint32_t id, uint32_t exitCode) {
  if (id == 0 || OfAnotherWorld(id)) return Fail(kErrInvalidParameter);
  if (::kill(static_cast<pid_t>(id), SIGKILL) != 0) return FailErrno();
  // Windows ends the process before the call returns; wait until it is gone.
  int status;
  if (::waitpid(static_cast<pid_t>(id), &status, 0) == static_cast<pid_t>(id)) return true;
  struct timespec pause = {0, 5 * 1000 * 1000};
  for (int i = 0; i < 400; ++i) {
    char state = ProcState(id);
    if (state == 0 || state == 'Z' || state == 'X') break;
    ::nanosleep(&pause, nullptr);
  }
  return true;
}

bool StartCommand(const std::string& commandLine, int windowStyle, uint32_t& pid,
                  const std::string& secret) {
  // A started program may change any file.
  files::NoteChange("");
  Plan plan;
  uint32_t error = 0;
  std::string shown = commandLine;
  for (size_t at = secret.empty() ? std::string::npos : shown.find(secret);
       at != std::string::npos; at = shown.find(secret, at))
    shown.replace(at, secret.size(), "********");
  std::string entry = "style=" + std::to_string(windowStyle) + " " + shown;
  if (faults::Fail(faults::Kind::Start, commandLine)) {
    AppendWorldLog("commands.log", sys::LocalTimeStamp() + " " + entry + " -> error " +
                                       std::to_string(LastErrorCode()));
    return false;
  }
  if (!ResolveCommand(commandLine, plan, error)) {
    AppendWorldLog("commands.log",
                   sys::LocalTimeStamp() + " " + entry + " -> error " + std::to_string(error));
    return Fail(error);
  }
  pid_t child;
  if (!Spawn(plan, child)) {
    error = ErrnoToWindows(errno);
    AppendWorldLog("commands.log",
                   sys::LocalTimeStamp() + " " + entry + " -> error " + std::to_string(error));
    return Fail(error);
  }
  pid = static_cast<uint32_t>(child);
  AppendWorldLog("commands.log",
                 sys::LocalTimeStamp() + " " + entry + " -> pid " + std::to_string(pid));
  return true;
}

bool ProcessExists(uint32_t pid) {
  if (pid == 0 || OfAnotherWorld(pid)) return Fail(kErrInvalidParameter);
  Reap(pid);
  char state = ProcState(pid);
  if (state == 0 || state == 'Z' || state == 'X') return Fail(kErrInvalidParameter);
  return true;
}

}  // namespace zel::proc
