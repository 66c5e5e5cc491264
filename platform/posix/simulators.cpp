/*
 * Performs the simulated Windows commands inside the calling process. IsSimulatedProgram
 * recognizes a program name, and RunSimulation dispatches the command to a handler, logs the
 * outcome and returns its exit code. Handlers keep their effects in state.ini through ChangeState,
 * in world.ini through ChangeWorldIni, which rereads the world afterwards, or in the registry
 * through ImportRegFile. ChangesWorld marks the subst calls that edit world.ini.
 */
#include "platform/posix/simulators.h"

#include <unistd.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/posix/internal.h"
#include "platform/posix/world.h"
#include "platform/system.h"

namespace zel::posix {

const char kSimulationTag[] = "zelsim:";

namespace {

// The names IsSimulatedProgram accepts. "regserver" is not among them but is dispatched by
// RunSimulation.
const char* const kCommands[] = {"regsvr32", "regedit", "net", "sc", "subst", "cmd"};

struct Outcome {
  int code = 0;
  std::string note;
};

Outcome Done(int code, std::string note) { return Outcome{code, std::move(note)}; }

// A lone "/" or "-" is too short to be a flag and counts as a file name.
bool IsFlag(const std::string& a) { return a.size() >= 2 && (a[0] == '/' || a[0] == '-'); }

// Full Windows path of an existing file or folder, in its case on disk.
bool FullPath(const std::string& path, std::string& full) {
  return files::LongPathName(path, full);
}

// state.ini changed under its lock.
template <class F>
bool ChangeState(F&& change) {
  // Read, change and write all happen under the "state" lock, so concurrent commands do not lose
  // each other's entries. The result is WriteState's.
  WorldLock lock("state");
  IniDoc state = ReadState();
  change(state);
  return WriteState(state);
}

// world.ini changed under its lock; the world is reread afterwards.
template <class F>
bool ChangeWorldIni(F&& change) {
  {
    // The lock ends with this scope, before the reload. A missing or unreadable world.ini returns
    // false with nothing written and no reload.
    WorldLock lock("world");
    std::string file = WorldFile("world.ini");
    std::string text;
    if (file.empty() || !ReadHostFile(file, text)) return false;
    IniDoc doc;
    doc.Parse(text);
    change(doc);
    if (!WriteHostFileAtomic(file, doc.Text())) return false;
  }
  ReloadWorldKeepingProcess();
  return true;
}

// ---- regsvr32 [/s] [/u] [/i[:cmdline]] [/n] file ----
Outcome Regsvr32(const std::vector<std::string>& args) {
  // Only the letter after / or - is checked, so "/s" and "/i:cmdline" pass. The first non-flag
  // argument is the file, and later ones are ignored.
  bool unregister = false;
  std::string file;
  for (const std::string& a : args) {
    if (IsFlag(a)) {
      char f = LowerAnsi(a[1]);
      if (f == 'u') unregister = true;
      else if (f != 's' && f != 'i' && f != 'n' && f != 'c') return Done(1, "unknown option " + a);
    } else if (file.empty()) {
      file = a;
    }
  }
  if (file.empty()) return Done(1, "no file given");
  std::string full;
  // The state key is the full path in its case on disk, so different spellings of one file share
  // one entry.
  if (!files::FileExists(file) || !FullPath(file, full))
    return Done(3, "cannot load " + file + ": " + LastErrorText());
  ChangeState([&](IniDoc& state) {
    if (unregister)
      state.Remove("ComRegistrations", AnsiToUtf8(full));
    else
      state.Set("ComRegistrations", AnsiToUtf8(full), "1");
  });
  return Done(0, (unregister ? "unregistered " : "registered ") + full);
}

// ---- <server>.exe /regserver | /unregserver ----
// args: the server's full path and the option.
Outcome RegServer(const std::vector<std::string>& args) {
  if (args.size() != 2) return Done(1, "no server given");
  // substr(1) drops the leading / or -, and anything but "unregserver" registers. "/RegServer"
  // gives "RegServer" and registers args[0] as given.
  bool unregister = EqualNoCase(args[1].substr(1), "unregserver");
  ChangeState([&](IniDoc& state) {
    if (unregister)
      state.Remove("ComRegistrations", AnsiToUtf8(args[0]));
    else
      state.Set("ComRegistrations", AnsiToUtf8(args[0]), "1");
  });
  return Done(0, (unregister ? "unregistered server " : "registered server ") + args[0]);
}

// ---- regedit [/s] file.reg ----
Outcome Regedit(const std::vector<std::string>& args) {
  std::string file;
  for (const std::string& a : args) {
    if (IsFlag(a)) {
      // Only "/s", in any case, is accepted; "-s" is rejected.
      if (!EqualNoCase(a, "/s")) return Done(1, "option " + a + " is not simulated");
    } else if (file.empty()) {
      file = a;
    }
  }
  if (file.empty()) return Done(1, "no file given");
  if (!world::ImportRegFile(file)) return Done(1, "cannot import " + file + ": " + LastErrorText());
  return Done(0, "imported " + file);
}

// ---- net start|stop name ----
Outcome Net(const std::vector<std::string>& args) {
  if (args.empty()) return Done(1, "no command given");
  std::string verb = Lower(args[0]);
  std::string name;
  // The remaining words are joined with single spaces: "net start My Service" names "My Service".
  for (size_t i = 1; i < args.size(); ++i) name += (name.empty() ? "" : " ") + args[i];
  if (verb != "start" && verb != "stop") return Done(1, "net " + verb + " is not simulated");
  if (name.empty()) {
    // A bare "net start" succeeds with exit 0 and changes nothing.
    if (verb == "start") return Done(0, "listed the started services");
    return Done(1, "no service given");
  }
  Outcome result;
  ChangeState([&](IniDoc& state) {
    std::string key = AnsiToUtf8(name);
    // An unknown service reads as "". It counts as not running for start, and stopping it succeeds
    // because it is not "stopped".
    std::string now = state.Get("Services", key);
    if (verb == "start") {
      if (now == "running") {
        result = Done(2, name + " has already been started");
      } else if (EqualNoCase(state.Get("ServiceStart", key), "disabled")) {
        result = Done(2, name + " is disabled");
      } else {
        state.Set("Services", key, "running");
        result = Done(0, name + " started");
      }
    } else {
      if (now == "stopped") {
        result = Done(2, name + " is not started");
      } else {
        state.Set("Services", key, "stopped");
        result = Done(0, name + " stopped");
      }
    }
  });
  return result;
}

// ---- sc config name start= type ----
Outcome Sc(const std::vector<std::string>& args) {
  const int kUsage = 1639;  // ERROR_INVALID_COMMAND_LINE
  if (args.size() < 2 || !EqualNoCase(args[0], "config"))
    return Done(kUsage, args.empty() ? "no command given" : "sc " + args[0] + " is not simulated");
  std::string name = args[1], type;
  // Every word after the name must be a "start=" and value pair. A trailing "start=" with no value
  // is "unexpected", and a later pair overrides an earlier one.
  for (size_t i = 2; i < args.size(); ++i) {
    // sc wants the option and its value as two words: "start= auto".
    if (EqualNoCase(args[i], "start=") && i + 1 < args.size()) {
      type = Lower(args[++i]);
    } else {
      return Done(kUsage, "unexpected " + args[i]);
    }
  }
  static const char* const kTypes[] = {"boot", "system", "auto", "demand", "disabled",
                                       "delayed-auto"};
  bool known = false;
  // type was lowered, so "AUTO" matches. Without start=, type stays "" and is rejected.
  for (const char* t : kTypes) known = known || type == t;
  if (!known) return Done(kUsage, "no valid start= type");
  ChangeState([&](IniDoc& state) { state.Set("ServiceStart", AnsiToUtf8(name), type); });
  return Done(0, name + " start=" + type);
}

// ---- subst [x: path | x: /d] [> file] ----
bool DriveLetter(const std::string& a, char& letter) {
  // Exactly two characters with ':' second. The letter is lowered, so "1:" fails.
  if (a.size() != 2 || a[1] != ':') return false;
  letter = LowerAnsi(a[0]);
  return letter >= 'a' && letter <= 'z';
}

Outcome Subst(const std::vector<std::string>& all) {
  std::vector<std::string> args;
  std::string output;
  bool append = false;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& a = all[i];
    // ">file" and "> file" both set the output, and ">>" appends. The redirection words are left
    // out of args: ">>" then "out.txt" appends to out.txt.
    if (!a.empty() && a[0] == '>') {
      append = a.size() >= 2 && a[1] == '>';
      output = a.substr(append ? 2 : 1);
      if (output.empty() && i + 1 < all.size()) output = all[++i];
      continue;
    }
    args.push_back(a);
  }
  std::string text;
  Outcome result;
  const World& w = CurrentWorld();
  if (args.empty()) {
    // Each [Subst] entry becomes "X:\: => path" with CR LF, the drive's first character
    // upper-cased.
    for (const auto& [drive, path] : w.ini.Entries("Subst")) {
      std::string d = Utf8ToAnsi(drive);
      if (d.size() >= 1) d = std::string(1, UpperAnsi(d[0])) + ":";
      text += d + "\\: => " + Utf8ToAnsi(path) + "\r\n";
    }
    result = Done(0, "listed");
  } else {
    char letter;
    if (args.size() != 2 || !DriveLetter(args[0], letter))
      return Done(1, "Incorrect number of parameters");
    // [Subst] is keyed "X:" upper-case, while [Drives] is keyed by the lower-case letter alone.
    std::string key = std::string(1, UpperAnsi(letter)) + ":";
    bool substituted = !w.ini.Get("Subst", key).empty();
    if (EqualNoCase(args[1], "/d")) {
      if (!substituted) return Done(1, "Invalid parameter - " + key);
      ChangeWorldIni([&](IniDoc& doc) {
        doc.Remove("Subst", key);
        doc.Remove("Drives", std::string(1, letter));
      });
      result = Done(0, "removed " + key);
    } else {
      if (substituted) return Done(1, "Drive already SUBSTed");
      // A letter that is already a drive of the world, without being substituted, cannot be taken.
      if (w.drives.count(letter)) return Done(1, "Invalid parameter - " + key);
      std::string full, host;
      // The target must be an existing folder with a full name that maps onto a host folder. That
      // host path goes into [Drives].
      if (!files::FolderExists(args[1]) || !FullPath(args[1], full) ||
          !world::ToHostPath(full, host))
        return Done(1, "Path not found - " + args[1]);
      ChangeWorldIni([&](IniDoc& doc) {
        doc.Set("Subst", key, AnsiToUtf8(full));
        doc.Set("Drives", std::string(1, letter), host);
      });
      result = Done(0, key + " => " + full);
    }
  }
  // Adding or removing a drive leaves text empty. Writing happens after the change, so a write
  // failure gives exit 1 with the change already made.
  if (!output.empty()) {
    bool ok = append ? files::Append(output, text) : files::WriteAll(output, text);
    if (!ok) return Done(1, "cannot write " + output + ": " + LastErrorText());
  }
  return result;
}

}  // namespace

bool IsSimulatedProgram(const std::string& program, std::string& command) {
  // ':' also splits, so "c:net" yields "net". ".exe" is stripped case-blind.
  size_t slash = program.find_last_of("\\/:");
  std::string name = program.substr(slash == std::string::npos ? 0 : slash + 1);
  if (EndsWithNoCase(name, ".exe")) name.resize(name.size() - 4);
  bool known = false;
  for (const char* c : kCommands) known = known || EqualNoCase(name, c);
  if (!known) return false;
  // A bare name is accepted. With a path, the folder must equal the Windows folder or its
  // system32, case ignored.
  if (slash != std::string::npos) {
    // A path counts when it is the Windows folder or its system32.
    std::string folder = program.substr(0, slash);
    std::string windows = sys::WindowsDirectory();
    if (!EqualNoCase(folder, windows) && !EqualNoCase(folder, windows + "\\system32"))
      return false;
  }
  command = Lower(name);
  return true;
}

int RunSimulation(const Simulation& s) {
  Outcome o;
  if (s.command == "regsvr32")
    o = Regsvr32(s.args);
  else if (s.command == "regedit")
    o = Regedit(s.args);
  else if (s.command == "net")
    o = Net(s.args);
  else if (s.command == "sc")
    o = Sc(s.args);
  else if (s.command == "subst")
    o = Subst(s.args);
  else if (s.command == "regserver")
    o = RegServer(s.args);
  else
    o = Done(1, s.command + " is not simulated");
  // One log line per call: time stamp, pid, the command line as started, exit code and note.
  AppendWorldLog("commands.log", sys::LocalTimeStamp() + " [pid " + std::to_string(::getpid()) +
                                     "] " + s.line + " -> exit " + std::to_string(o.code) +
                                     " (" + o.note + ")");
  return o.code;
}

bool ChangesWorld(const Simulation& s) {
  char letter;
  // Only subst with a drive letter first edits world.ini; plain listing does not.
  return s.command == "subst" && !s.args.empty() && DriveLetter(s.args[0], letter);
}

std::string SimulatedProgramPath(const std::string& command) {
  std::string windows = sys::WindowsDirectory();
  // regedit sits in the Windows folder itself, the other commands in its system32.
  if (command == "regedit") return windows + "\\regedit.exe";
  return windows + "\\system32\\" + command + ".exe";
}

}  // namespace zel::posix
