/*
 * Simulates boots of an operator panel on a world folder, whose Windows paths map to host paths,
 * and runs the ZelName program once per boot. Run loads the world and can first stage a job into
 * d:\VELMORA. Each boot then ends the last session's processes, starts the panel application, runs
 * the program with per-boot environment switches and waits for it; a recorded restart or a kill
 * signal leads to another boot, up to maxBoots. A process belongs to the world when its initial
 * environment holds a ZELNAME_WORLD naming the same canonical folder, which is how
 * EndWorldProcesses, RestartMachine and ShutDown find it through /proc. Logs are read only past
 * offsets taken before the first boot, so Report shows only this run's lines.
 */
#include "tools/panelsim/panelsim.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/posix/world.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text.h"

namespace zel::panelsim {

namespace fs = std::filesystem;

namespace {

// These are Windows paths inside the world; Host turns each into a host path when it is used.
const char kJobFile[] = "d:\\VELMORA\\hmi_inst.ini";
const char kStaging[] = "d:\\VELMORA";
const char kPanmain[] = "f:\\oem\\panmain.exe";
const char kProgramDir[] = "c:\\RunOEM\\Seq";

// Returns the whole file, or an empty string when the file cannot be opened, so SizeOf and Since
// treat a missing file as one of size 0.
std::string ReadFile(const std::string& host) {
  std::string data;
  if (std::FILE* f = std::fopen(host.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
  }
  return data;
}

// Resolves symlinks and "..", so two spellings of one world folder compare equal; a path that does
// not exist comes back unchanged.
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string SelfExe() {
  char buf[PATH_MAX];
  // readlink does not terminate its text, so one byte is kept free for the 0 written after it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  return buf;
}

// Gives an empty string when the path has no place in the world, such as a drive the world lacks;
// HostExists then reports it as absent.
std::string Host(const std::string& windowsPath) {
  std::string host;
  return world::ToHostPath(windowsPath, host) ? host : "";
}

bool HostExists(const std::string& host) {
  struct stat st;
  return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

// The value of one variable in a process's initial environment.
std::optional<std::string> ProcessEnv(pid_t pid, const std::string& name) {
  // environ holds the environment as it was at exec, separated by NUL bytes; an entry that cannot
  // be read, as for a process that just exited, yields no value.
  std::string env = ReadFile("/proc/" + std::to_string(pid) + "/environ");
  std::string key = name + "=";
  for (const std::string& var : Split(env, '\0'))
    if (var.compare(0, key.size(), key) == 0) return var.substr(key.size());
  return std::nullopt;
}

// State letter of a process; 0 when it is gone.
char ProcessState(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold spaces or ')', so the state is found after the last
  // ')': in "123 (sleep) S 1 ..." the letter is two characters past it.
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

void KillAndWait(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status;
  // waitpid succeeds only for this process's own children; for any other world process the loop
  // polls /proc up to 400 times 5 ms, about 2 s, until it is gone or a zombie.
  if (::waitpid(pid, &status, 0) == pid) return;
  for (int i = 0; i < 400; ++i) {
    char state = ProcessState(pid);
    if (state == 0 || state == 'Z' || state == 'X') return;
    struct timespec pause = {0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

// New lines of a log since the offset, and the offset moved on.
std::string Since(const std::string& host, size_t& offset) {
  std::string all = ReadFile(host);
  // If the file is now shorter than the offset, nothing is returned and the offset drops to the
  // new size.
  std::string part = all.size() > offset ? all.substr(offset) : "";
  offset = all.size();
  return part;
}

size_t SizeOf(const std::string& host) { return ReadFile(host).size(); }

std::string JobValue(const std::string& key) {
  std::string value;
  // Reads from the GLOBAL section of the job file, with an empty default and at most 256
  // characters.
  profile::GetString(std::string("GLOBAL"), key, "", value, 256, kJobFile);
  return value;
}

// The job as a transfer leaves it: the staging folder rebuilt from the
// source, every file written now.
bool Stage(const std::string& source, bool stale, std::string& error) {
  std::string target = Host(kStaging);
  if (target.empty()) {
    error = "the world has no drive d:";
    return false;
  }
  std::error_code ec;
  // Removing the folder first keeps files of an earlier staging out of the new job.
  fs::remove_all(target, ec);
  fs::create_directories(target, ec);
  for (auto it = fs::recursive_directory_iterator(source, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // With source "jobs/a" and a file "jobs/a/sub/x.ini", rel is "sub/x.ini", which is placed
    // under the staging folder.
    fs::path rel = fs::relative(it->path(), source, ec);
    if (it->is_directory()) {
      fs::create_directories(fs::path(target) / rel, ec);
    } else if (it->path().filename() != ".keep") {
      fs::copy_file(it->path(), fs::path(target) / rel, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) break;
  }
  if (ec) {
    error = "cannot stage " + source + ": " + ec.message();
    return false;
  }
  if (stale) {
    struct timespec times[2];
    // Both access and modification time become now minus 48 hours; the job file must have come
    // from the staged source, or the call fails.
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - 48 * 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    std::string job = Host(kJobFile);
    if (::utimensat(AT_FDCWD, job.c_str(), times, 0) != 0) {
      error = "cannot age the job file " + job;
      return false;
    }
  }
  return true;
}

// Output of a started program: a file (appended) or the simulator's own.
void RedirectOutput(const std::string& output) {
  // With an empty output the child keeps the descriptors it inherited from the simulator.
  if (output.empty()) return;
  // O_CLOEXEC closes this spare descriptor at exec, while the copies dup2 makes on 1 and 2 do not
  // carry the flag and survive.
  int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  // stdin comes from /dev/null whenever the output goes to a file.
  int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, 0);
}

pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv,
            const std::vector<std::string>& unsetEnv, const std::string& output, bool quiet) {
  // Flushing before fork keeps buffered stdio output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  // The parent gets the child's pid, or -1 when fork fails, and returns at once; every line after
  // this runs only in the child.
  if (pid != 0) return pid;
  // Unsets come before sets, so a name in both lists ends up set; each setEnv entry is NAME=value.
  for (const std::string& name : unsetEnv) ::unsetenv(name.c_str());
  for (const std::string& var : setEnv) {
    size_t eq = var.find('=');
    ::setenv(var.substr(0, eq).c_str(), var.substr(eq + 1).c_str(), 1);
  }
  if (quiet) {
    RedirectOutput("/dev/null");
  } else {
    RedirectOutput(output);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  // Reached only when execvp fails; _exit skips atexit handlers and the stdio buffers copied by
  // fork, and Wait then sees exit code 127.
  std::fprintf(stderr, "panelsim: cannot start %s: %s\n", args[0], std::strerror(errno));
  ::_exit(127);
}

int Wait(pid_t pid, int& signal) {
  int status = 0;
  // Retries only on EINTR; any other error leaves status at 0, which reads as exit code 0 with no
  // signal.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // A child ended by a signal gives -1 with the signal's number in signal; a normal exit gives its
  // code and signal 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program and passes its stderr on while looking for a line.
int RunWatching(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv,
                const std::string& output, const std::string& wanted, bool& seen, int& signal) {
  // The child's stderr goes into a pipe while its stdout goes to output; the parent copies each
  // chunk to output, or to its own stderr, and keeps all of it to search for wanted. Reading to
  // end of file before waiting keeps a child that writes much from blocking on a full pipe.
  int pipefd[2];
  if (::pipe(pipefd) != 0) return -1;
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    for (const std::string& var : setEnv) {
      size_t eq = var.find('=');
      ::setenv(var.substr(0, eq).c_str(), var.substr(eq + 1).c_str(), 1);
    }
    // RedirectOutput points stderr at the file first, and the dup2 after it swaps in the pipe, so
    // only stdout goes straight to output.
    RedirectOutput(output);
    ::dup2(pipefd[1], 2);
    ::close(pipefd[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::fprintf(stderr, "panelsim: cannot start %s: %s\n", args[0], std::strerror(errno));
    ::_exit(127);
  }
  ::close(pipefd[1]);
  // fd 2 is the simulator's stderr; an output file that cannot be opened gives -1, and the text is
  // then kept but not passed on.
  int out = 2;
  if (!output.empty()) out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  std::string text;
  char buf[4096];
  ssize_t n;
  // read returns 0 only once every holder of the write end has closed it, which is why the parent
  // closed its own copy above.
  while ((n = ::read(pipefd[0], buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
    if (out >= 0) {
      ssize_t w = ::write(out, buf, static_cast<size_t>(n));
      (void)w;
    }
  }
  ::close(pipefd[0]);
  // Only a file opened here is closed; the simulator's stderr stays open.
  if (out > 2) ::close(out);
  // The search covers the whole collected text, so a line split across two reads is still found.
  seen = text.find(wanted) != std::string::npos;
  return Wait(pid, signal);
}

std::string ScriptsFolder(const Options& o) {
  if (!o.scripts.empty()) return o.scripts;
  return "scripts";
}

bool IsWindowsImage(const std::string& host) {
  // A Windows executable begins with the two bytes "MZ"; a missing or empty file yields an empty
  // head and counts as not Windows.
  std::string head = ReadFile(host).substr(0, 2);
  return head == "MZ";
}

// The panel application's main program as this host can run it, started
// where the panel has it; 0 when the world has no place for it. A Windows
// image there is the panel's own (an installed runtime brought it): it is
// never replaced. Under Wine it runs itself; here a stand-in of the same
// name runs from the world's log folder.
pid_t StartPanmain(const Options& o, const std::string& worldFolder) {
  std::string host = Host(kPanmain);
  // Returns 0 when the world has no host folder for f:\oem, which Report shows as not started.
  if (host.empty() || !fs::is_directory(fs::path(host).parent_path())) return 0;
  // Without Wine the file run as the panel application is a copy of /bin/sleep, started with
  // 86400, so it sleeps for a day unless something ends it.
  std::string source = o.wine ? o.panmainExe : "/bin/sleep";
  std::error_code ec;
  std::string run = host;
  // A Windows image already at f:\oem\panmain.exe stays in place; without Wine the sleep copy runs
  // as panmain.exe under the world's log folder, so WaitRunning and ShutDown still know it by its
  // name.
  if (HostExists(host) && IsWindowsImage(host)) {
    if (!o.wine) {
      run = worldFolder + "/log/panmain/panmain.exe";
      fs::create_directories(fs::path(run).parent_path(), ec);
      if (!HostExists(source)) return 0;
      fs::copy_file(source, run, fs::copy_options::overwrite_existing, ec);
      ::chmod(run.c_str(), 0755);
    }
  } else {
    if (source.empty() || !HostExists(source)) return 0;
    // The copy is skipped when a file of the same size is already there, so repeated boots do not
    // rewrite it.
    if (!HostExists(host) || fs::file_size(host, ec) != fs::file_size(source, ec))
      fs::copy_file(source, host, fs::copy_options::overwrite_existing, ec);
    ::chmod(host.c_str(), 0755);
  }
  if (o.wine)
    return Start({"bash", ScriptsFolder(o) + "/wine.sh", "f:\\oem\\panmain.exe", "86400"},
                 {"WINEPREFIX=" + o.prefix, "WINEDEBUG=-all"}, {}, "", true);
  // Started quiet, so the panel program's output never mixes into the run's output.
  return Start({run, "86400"}, {}, {}, "", true);
}

// Whether the started panel application runs as itself (it has left the
// simulator's image behind), waiting a little for it.
bool WaitRunning(pid_t pid, bool wine) {
  // Polls up to 2000 times 5 ms, about 10 s; until exec the forked child still runs the
  // simulator's image, so the panel program shows in /proc only after that.
  char buf[PATH_MAX];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  for (int i = 0; i < 2000; ++i) {
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    // Under Wine the loader names the process by its Windows program once
    // that runs.
    // Running once its environment is in place too (until then the
    // process list cannot place it in its world).
    bool placed = !ReadFile("/proc/" + std::to_string(pid) + "/environ").empty();
    // Without Wine the exe link must end in /panmain.exe; under Wine the command line is checked,
    // since the executable is the Wine loader. Case is ignored in both.
    if (placed && (wine ? StartsWithNoCase(cmdline, "f:\\oem\\panmain.exe")
                        : EndsWithNoCase(exe, "/panmain.exe")))
      return true;
    // A child that exits before it is recognised stays a zombie until waited for, so 'Z' here also
    // means the panel program did not come up.
    if (ProcessState(pid) == 0 || ProcessState(pid) == 'Z') return false;
    struct timespec pause = {0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

void EndWineSession(const Options& o) {
  std::vector<std::string> env = {"WINEPREFIX=" + o.prefix};
  int signal;
  // wineserver -k ends the prefix's processes, and -w then waits for the server to exit, so the
  // next boot starts a fresh session.
  Wait(Start({"wineserver", "-k"}, env, {}, "", true), signal);
  Wait(Start({"wineserver", "-w"}, env, {}, "", true), signal);
}

}  // namespace

// Kills every world process except the simulator and the pid in except, and returns how many it
// killed.
int EndWorldProcesses(const std::string& worldFolder, int except) {
  std::string ours = Canonical(worldFolder);
  pid_t self = ::getpid();
  int ended = 0;
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  // Pids are all collected before any kill, so /proc is not read while entries vanish.
  std::vector<pid_t> pids;
  while (struct dirent* e = ::readdir(d)) {
    char* end;
    // Only names made wholly of digits are pids; for "self" or "meminfo", end stops on a non-digit
    // and the entry is skipped.
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end == 0 && pid > 0 && pid != self && pid != except) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(d);
  for (pid_t pid : pids) {
    std::optional<std::string> w = ProcessEnv(pid, "ZELNAME_WORLD");
    if (!w || Canonical(*w) != ours) continue;
    KillAndWait(pid);
    ++ended;
  }
  return ended;
}

int RestartMachine() {
  // The error points at ZELNAME_WORLD, the variable Run gives its programs, since no folder is
  // passed here.
  if (!world::Load() || world::Folder().empty()) {
    std::fprintf(stderr, "panelsim restart: no world (ZELNAME_WORLD)\n");
    return 1;
  }
  // Recorded first: whoever waits for ZelName sees the restart.
  sys::posix::SetRestartEndsProgram(false);
  sys::EnableShutdownPrivilege();
  // If the restart cannot be recorded, nothing is killed and the exit status is 1.
  if (!sys::ExitWindows(2 | 4 /* EWX_REBOOT | EWX_FORCE */, 0)) {
    std::fprintf(stderr, "panelsim restart: the restart could not be recorded\n");
    return 1;
  }
  // ZelName, waiting for this set-up, goes at once; the rest of the session
  // gets the moment a shutdown takes (the simulator's next boot).
  std::string ours = Canonical(world::Folder());
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  std::vector<pid_t> pids;
  while (struct dirent* e = ::readdir(d)) {
    char* end;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end == 0 && pid > 0 && pid != ::getpid()) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(d);
  for (pid_t pid : pids) {
    std::optional<std::string> w = ProcessEnv(pid, "ZELNAME_WORLD");
    if (!w || Canonical(*w) != ours) continue;
    // The program itself, not the commands it forked (named "zelsim:...").
    if (StartsWith(ReadFile("/proc/" + std::to_string(pid) + "/comm"), "zelname")) KillAndWait(pid);
  }
  return 0;
}

// The programs of the last session get a moment to finish what they do (a
// registry import started without waiting, say) before the machine goes
// down; the panel application never ends by itself.
void ShutDown(const std::string& worldFolder) {
  std::string ours = Canonical(worldFolder);
  // Waits up to 1000 rounds of 10 ms, about 10 s, while any world process other than the panel
  // program is alive; EndWorldProcesses then kills whatever remains, the panel program included.
  for (int i = 0; i < 1000; ++i) {
    bool busy = false;
    DIR* d = ::opendir("/proc");
    if (!d) break;
    while (struct dirent* e = ::readdir(d)) {
      char* end;
      long pid = std::strtol(e->d_name, &end, 10);
      if (*end != 0 || pid <= 0 || pid == ::getpid()) continue;
      std::optional<std::string> w = ProcessEnv(static_cast<pid_t>(pid), "ZELNAME_WORLD");
      if (!w || Canonical(*w) != ours) continue;
      char state = ProcessState(static_cast<pid_t>(pid));
      if (state == 0 || state == 'Z') continue;
      char buf[PATH_MAX];
      std::string link = "/proc/" + std::to_string(pid) + "/exe";
      ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
      // The panel program is passed over, since it never ends on its own and would keep the wait
      // busy to its end.
      if (n > 0 && EndsWithNoCase(std::string(buf, static_cast<size_t>(n)), "/panmain.exe")) continue;
      busy = true;
    }
    ::closedir(d);
    if (!busy) break;
    struct timespec pause = {0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  EndWorldProcesses(worldFolder);
}

Result Run(const Options& options) {
  Result r;
  Options o = options;
  // With no restart tool given, the program is pointed at the simulator's own binary, whose
  // "restart" form runs RestartMachine.
  if (o.restartTool.empty()) o.restartTool = SelfExe();
  // Made absolute so the WINEPREFIX passed to children names the same folder whatever their
  // working directory.
  if (!o.prefix.empty()) o.prefix = fs::absolute(o.prefix).string();
  if (!world::Load(o.world)) {
    r.error = "no world in " + o.world + " (world.ini missing)";
    return r;
  }
  const std::string worldFolder = world::Folder();
  if (o.program.empty() || !HostExists(o.program)) {
    r.error = "no program to run: " + (o.program.empty() ? std::string("(none given)") : o.program);
    return r;
  }
  if (o.firstBoot < 1 || o.firstBoot > o.maxBoots) {
    r.error = "the first boot " + std::to_string(o.firstBoot) + " is not within the bound";
    return r;
  }
  // Staging happens only when the run starts at boot 1.
  if (o.firstBoot == 1 && !o.stage.empty() && !Stage(o.stage, o.stale, r.error)) return r;
  std::error_code ec;
  fs::create_directories(worldFolder + "/log", ec);

  std::string logHost;
  {
    std::string tmp;
    // The log's Windows folder comes from TMP, or c:\temp when TMP is unset; if Host finds no
    // place for it, the log reads as empty.
    if (!sys::GetEnv("TMP", tmp)) tmp = "c:\\temp";
    logHost = Host(tmp + "\\zelname.log");
  }
  // Offsets are taken before the first boot: a log of 500 bytes from earlier runs gives offset
  // 500, and the report starts at byte 500.
  size_t logOffset = SizeOf(logHost);
  size_t commandsOffset = SizeOf(worldFolder + "/log/commands.log");
  size_t dialogsOffset = SizeOf(worldFolder + "/log/dialogs.log");
  size_t restartsOffset = SizeOf(worldFolder + "/log/restarts.log");

  if (o.wine) {
    std::string scripts = ScriptsFolder(o);
    int signal;
    // The prefix takes the architecture of the build that boots in it.
    if (Wait(Start({"bash", scripts + "/world-to-prefix.sh", "--arch-of", o.program, o.world,
                    o.prefix},
                   {}, {}, o.output, false),
             signal) != 0) {
      r.error = "world-to-prefix.sh failed for " + o.prefix;
      return r;
    }
    // The boot sequence's program is where the transfers put it.
    std::string exe = Host(std::string(kProgramDir) + "\\zelname.exe");
    fs::create_directories(fs::path(exe).parent_path(), ec);
    // Under Wine the program runs from the world's c:\RunOEM\Seq, so the built binary is copied
    // there on every run.
    fs::copy_file(o.program, exe, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      r.error = "cannot put zelname.exe into " + std::string(kProgramDir) + ": " + ec.message();
      return r;
    }
  }

  // One pass per boot: end the last session, let beforeBoot act, boot the world, start the panel
  // program, run the program, then decide whether another boot follows.
  for (int n = o.firstBoot; n <= o.maxBoots; ++n) {
    BootRecord b;
    b.number = n;
    // A start of the machine: nothing of the last session runs on.
    if (o.wine)
      EndWineSession(o);
    else
      ShutDown(worldFolder);
    if (o.beforeBoot) o.beforeBoot(n);
    world::Boot();
    // A Restarts value above this one after the run means the program recorded a restart during
    // this boot.
    long restartsBefore = LeadingNumber(world::StateValue("Restarts"));

    pid_t panmain = StartPanmain(o, worldFolder);
    b.panmainStarted = panmain > 0 && WaitRunning(panmain, o.wine);

    // Under Wine the prefix is the machine; the world's variables mean
    // nothing to the Windows build.
    std::vector<std::string> env;
    if (!o.wine)
      env = {"ZELNAME_WORLD=" + worldFolder, "ZELNAME_PANELSIM=" + o.restartTool,
             "ZELNAME_PANELSIM_PID=" + std::to_string(::getpid())};
    // In the direct run these names are removed first from what the simulator passes on, so only
    // the switches set below reach the program.
    std::vector<std::string> unset = {"ZELNAME_KILL_AFTER_OPS", "ZELNAME_OPS_LOG",
                                      "ZELNAME_ANSWERS",        "ZELNAME_FAIL",
                                      "ZELNAME_CALLS_LOG",      "ZELNAME_TRACE"};
    if (!o.answers.empty()) {
      // A Windows program cannot open a host path: it gets the lines.
      std::string answers = o.answers;
      // A file of answers is joined under Wine: lines "a=Yes", a blank one and "b=No" become
      // "a=Yes|b=No", the form the option also takes.
      if (o.wine && HostExists(answers)) {
        std::string lines;
        for (const std::string& line : Split(ReadFile(o.answers), '\n'))
          if (!TrimWhite(line).empty()) lines += (lines.empty() ? "" : "|") + TrimWhite(line);
        answers = lines;
      }
      env.push_back("ZELNAME_ANSWERS=" + answers);
    }
    if (o.clockSpeed > 1) env.push_back("ZELNAME_CLOCK_SPEED=" + std::to_string(o.clockSpeed));
    // Only the chosen boot gets the switch: with "--kill-after 2:3", boot 2 runs with
    // ZELNAME_KILL_AFTER_OPS=3 and later boots run normally.
    if (o.killBoot == n && o.killAfter > 0)
      env.push_back("ZELNAME_KILL_AFTER_OPS=" + std::to_string(o.killAfter));
    if (o.failBoot == n && !o.fail.empty()) env.push_back("ZELNAME_FAIL=" + o.fail);
    if (o.callsLog) {
      std::string calls = worldFolder + "/log/calls-boot" + std::to_string(n) + ".log";
      ::unlink(calls.c_str());
      env.push_back("ZELNAME_CALLS_LOG=" + calls);
    }
    if (o.callsLog || !o.fail.empty()) {
      std::string trace = worldFolder + "/log/trace-boot" + std::to_string(n) + ".log";
      ::unlink(trace.c_str());
      env.push_back("ZELNAME_TRACE=" + trace);
    }
    std::string opsLog = worldFolder + "/log/ops-boot" + std::to_string(n) + ".log";
    if (o.opsLog) {
      ::unlink(opsLog.c_str());
      env.push_back("ZELNAME_OPS_LOG=" + opsLog);
    }

    // Under Wine a set-up asks for its restart through this file.
    std::string restartRequest = worldFolder + "/log/wine-restart-request.txt";
    if (o.wine) {
      ::unlink(restartRequest.c_str());
      // The request file's host path in Windows form: "/w/log/wine-restart-request.txt" becomes
      // "Z:\w\log\wine-restart-request.txt".
      std::string windowsPath = "Z:" + restartRequest;
      for (char& c : windowsPath)
        if (c == '/') c = '\\';
      env.push_back("ZELNAME_PANELSIM_RESTART=" + windowsPath);
    }

    if (o.wine) {
      bool suppressed = false;
      b.exitCode = RunWatching({"bash", ScriptsFolder(o) + "/wine-run.sh", "--world", o.prefix,
                                std::string(kProgramDir) + "\\zelname.exe"},
                               env, o.output, "restart suppressed", suppressed, b.signal);
      // Under Wine either the "restart suppressed" line on stderr or any line in the request file
      // counts as a restart; the Restarts counter is read only without Wine.
      if (suppressed) {
        b.restarted = true;
        b.restartLines.push_back("restart suppressed (reported by zelname.exe under Wine)");
      }
      for (const std::string& line : Split(ReadFile(restartRequest), '\n')) {
        if (TrimWhite(line).empty()) continue;
        b.restarted = true;
        b.restartLines.push_back(TrimWhite(line));
      }
    } else {
      pid_t pid = Start({o.program}, env, unset, o.output, false);
      b.exitCode = Wait(pid, b.signal);
    }

    if (panmain > 0) {
      int status;
      // WNOHANG makes this true only if the panel program has already exited; otherwise it is left
      // for the next shutdown.
      b.panmainEnded = ::waitpid(panmain, &status, WNOHANG) == panmain;
    }
    if (!o.wine && LeadingNumber(world::StateValue("Restarts")) > restartsBefore) {
      b.restarted = true;
      for (const std::string& line :
           Split(Since(worldFolder + "/log/restarts.log", restartsOffset), '\n'))
        if (!TrimWhite(line).empty()) b.restartLines.push_back(line);
    }
    if (o.opsLog) {
      std::string ops = ReadFile(opsLog);
      // Each newline in the ops log counts as one change.
      for (char c : ops) b.changes += c == '\n';
    }
    r.boots.push_back(b);
    if (b.restarted) ++r.restarts;
    // A restart boots the panel again, and so does a power cut.
    if (!b.restarted && b.signal == 0) break;
    // boundReached is set only when the last allowed boot still called for another.
    if (n == o.maxBoots) r.boundReached = true;
  }
  if (o.wine)
    EndWineSession(o);
  else
    ShutDown(worldFolder);

  // Checked after the final shutdown, so the result shows the world as the last boot left it.
  r.jobFilePresent = HostExists(Host(kJobFile));
  if (r.jobFilePresent) {
    r.typ = JobValue("Typ");
    r.onlyAddOnJobs = JobValue("OnlyAddOnJobs");
  }
  r.stagingPresent = HostExists(Host(kStaging));
  // Read past the offsets taken before boot 1, so these hold all that every boot added.
  r.log = Since(logHost, logOffset);
  r.commands = Since(worldFolder + "/log/commands.log", commandsOffset);
  r.dialogs = Since(worldFolder + "/log/dialogs.log", dialogsOffset);
  r.ok = true;
  return r;
}

std::string Report(const Result& r) {
  // A failed run reports only its error.
  if (!r.ok) return "panelsim: " + r.error + "\n";
  std::string s;
  for (const BootRecord& b : r.boots) {
    s += "== boot " + std::to_string(b.number) + "\n";
    s += std::string("   PANMAIN.exe: ") +
         (!b.panmainStarted ? "not started (no f:\\oem on this panel)"
          : b.panmainEnded  ? "started, ended by ZelName"
                            : "started, still running when ZelName ended") +
         "\n";
    // A signal together with a recorded restart is shown as the restart's end, since
    // RestartMachine kills the program's zelname process.
    if (b.signal != 0 && b.restarted)
      s += "   ZelName: ended by the restart of Windows\n";
    else if (b.signal != 0)
      s += "   ZelName: killed by signal " + std::to_string(b.signal) + "\n";
    else
      s += "   ZelName: ended with exit code " + std::to_string(b.exitCode) + "\n";
    if (b.changes > 0) s += "   changes of files and registry: " + std::to_string(b.changes) + "\n";
    for (const std::string& line : b.restartLines) s += "   restart: " + line + "\n";
  }
  s += "== summary\n";
  s += "   boots: " + std::to_string(r.boots.size()) + ", restarts: " + std::to_string(r.restarts) +
       (r.boundReached ? " (stopped at the bound of boots)" : "") + "\n";
  if (r.jobFilePresent)
    s += "   job file d:\\VELMORA\\hmi_inst.ini: present, Typ=" + r.typ +
         " OnlyAddOnJobs=" + r.onlyAddOnJobs + "\n";
  else
    s += "   job file d:\\VELMORA\\hmi_inst.ini: gone\n";
  s += std::string("   staging folder d:\\VELMORA: ") + (r.stagingPresent ? "present" : "gone") + "\n";
  if (!r.commands.empty()) s += "== started commands\n" + r.commands;
  if (!r.dialogs.empty()) s += "== message boxes\n" + r.dialogs;
  s += "== zelname.log (new lines)\n" + r.log;
  return s;
}

}  // namespace zel::panelsim
