// The configuration and registration phase of the runtime system
// installation: the panel's task and start-up configuration, the NC data
// server keys, the assembled configuration files, softkey texts, window
// handling of the hosted runtimes, and the registration of the components.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "iniassembly/assembly.h"
#include "iniassembly/ini_merge.h"
#include "panel/ermzeldir.h"
#include "panel/install_system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/processes.h"
#include "platform/profile.h"
#include "platform/scripthost.h"
#include "platform/text.h"
#include "registry/registration_entries.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel {

namespace {

const char* const kEmpty = "<empty>";
const char* const kDefaultTasksOff = "Task3|Task4|Task5";
const char* const kDefaultStartupsOn = "LayoutSW|nclink|lngtol32|melvox|header|StartPrg|cp_vx";

void Write(const std::string& section, const std::string& key,
           const std::optional<std::string>& value, const std::string& file) {
  Check(profile::WriteString(section, key, value, file));
}

// A key of a missing file is no key to delete.
void DeleteKey(const std::string& section, const std::string& key, const std::string& file) {
  if (files::FileExists(file)) Write(section, key, std::nullopt, file);
}

// A failed operation on an item: the error names it.
void NamedCheck(bool ok, const std::string& item) {
  if (!ok) throw Failure(LastErrorText() + " (" + item + ")");
}

// Minimised with the focus, not waited for; a failed start names the
// command.
void Start(const std::string& commandLine) {
  uint32_t pid = 0;
  if (!proc::StartCommand(commandLine, 2, pid))
    throw Failure("Cannot start " + commandLine + ": " + LastErrorText());
}

std::vector<std::string> FileList(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  Check(ListFiles(folder, pattern, false, names));
  return names;
}

// The value of the first line of text that holds "Startup1 " (in any
// case): what follows its first "=" up to the line end. False when there is
// no such line.
bool StartupOneFromBytes(const std::string& text, std::string& value) {
  size_t at = FindNoCase(text, "Startup1 ");
  if (at == std::string::npos) return false;
  size_t eq = text.find('=', at);
  if (eq == std::string::npos) return false;
  size_t end = text.find("\r\n", eq + 1);
  value = text.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
  return true;
}

struct MicrosoftComponent {
  const char* file;
  enum { kOlder, kMissing, kOlderNotXp } condition;
  bool registered;
};

const MicrosoftComponent kMicrosoftComponents[] = {
    {"MSCOMCT2.ocx", MicrosoftComponent::kOlder, true},
    {"MSscript.ocx", MicrosoftComponent::kOlder, true},
    {"MSCOMCTL.ocx", MicrosoftComponent::kMissing, true},
    {"MSFLXGRD.ocx", MicrosoftComponent::kOlder, true},
    {"Mschrt20.ocx", MicrosoftComponent::kOlder, true},
    {"levelm.ocx", MicrosoftComponent::kOlder, true},
    {"gdiplus.dll", MicrosoftComponent::kOlderNotXp, false},
    {"msvcr71.dll", MicrosoftComponent::kOlderNotXp, false},
    {"msvcp71.dll", MicrosoftComponent::kOlderNotXp, false},
};

// The component copy whose registration an interrupted run may not have
// started; "" when there is none.
std::string PendingRegistration() {
  return ReadIni("GLOBAL", kPendingRegistrationKey, "", kJobFile);
}

// Copies a component next to its place, then into it, and registers it.
// Once the copy is there, and until its registration has been started, the
// job file names it: a run cut off in between copies and registers it
// again; a copy that fails is never named. registration: the command the
// path is appended to ("" for none). False when the job file does not take
// the name (reported; the run stops).
bool CopyAndRegister(Procedure& p, int line, const std::string& from, const std::string& to,
                     const std::string& registration) {
  const std::string part = to + ".zelname";
  NamedCheck(files::CopyFile(from, part, false), to);
  if (!WriteResumeState(p, line, kPendingRegistrationKey, to)) {
    files::DeleteFile(part);
    return false;
  }
  NamedCheck(files::MoveFile(part, to, true), to);
  if (!registration.empty()) Start(registration + to);
  return WriteResumeState(p, line, kPendingRegistrationKey, std::nullopt);
}

}  // namespace

void ErmZelDir::ConfigureRuntime(Procedure& p, const std::string& B, const std::string& S,
                                 int typeCode, bool keepMelvox) {
  const bool update = typeCode == kTypeUpdate;
  const std::string oem = B + "oem\\";
  const std::string zel2Regie = B + "zel2\\regie.ini";
  const std::string regieXp = oem + "regie_xp.q6";
  bool xp = false;
  p.Step(5100, [&] { xp = GetOsName() == "Windows XP"; });

  // 1. Task and start-up configuration.
  if (!update && xp) {
    bool nsk = false;
    p.Step(5110, [&] { nsk = files::FileExists(oem + "zeltoplc.nsk"); });
    if (nsk) {
      p.Step(5111, [&] {
        std::string off = ReadIni("REGIE_Q6_XP", "Tasks_Off", kDefaultTasksOff, oem + "hmi.ini");
        for (const std::string& task : Split(off, '|'))
          if (!task.empty()) Write("TaskConfiguration", task, kEmpty, regieXp);
      });
      p.Step(5112, [&] {
        std::vector<std::string> on =
            Split(ReadIni("REGIE_Q6_XP", "Startups_On", kDefaultStartupsOn, oem + "hmi.ini"), '|');
        for (int n = 0; n <= 40; ++n) {
          const std::string key = "Startup" + std::to_string(n);
          std::string s = ReadIni("StartupConfiguration", key, "", zel2Regie);
          if (s.empty()) continue;
          bool keep = false;
          for (const std::string& name : on) keep = keep || ContainsNoCase(s, name);
          if (!keep) Write("StartupConfiguration", key, kEmpty, regieXp);
        }
      });
      p.Step(5113, [&] {
        if (GetBrevantVersionNumber() == 0) return;
        Check(files::CopyFile(oem + "keys_xp.ini", oem + "keys.ini", false));
        AdjustKeyStartup(oem);
      });
    }
    if (State().QzInstallation) {
      p.Step(5114, [&] { SetzenRegistryLine("QZ"); });
      p.Step(5115, [&] {
        if (!ReadIni("StartupConfiguration", "Startup1", "", zel2Regie).empty()) return;
        // The base configuration's start-up line that the profile reader
        // does not see (no file, or outside its section): nothing to take.
        std::string text, value;
        if (!files::FileExists(zel2Regie)) return;
        Check(files::ReadAll(zel2Regie, text));
        if (!StartupOneFromBytes(text, value)) {
          LogLine("InstallSystem(): no line \"Startup1 \" in " + zel2Regie);
          return;
        }
        Write("StartupConfiguration", "Startup1", value, regieXp);
      });
    } else {
      p.Step(5116, [&] { SetzenRegistryLine("FV"); });
    }
  } else if (!update) {
    p.Step(5120, [&] {
      if (files::FileExists(oem + "zeltoplc.nsk"))
        Write("StartupConfiguration", "Startup11", kEmpty, oem + "regie.plc");
    });
  }

  // 2. The XP key file has served (a repeated run gets it again).
  p.Step(5200, [&] {
    if (files::FileExists(oem + "keys_xp.ini")) Check(files::DeleteFile(oem + "keys_xp.ini"));
  });

  // 3. NC data server keys and assembly.
  if (!update) {
    p.Step(5310, [&] {
      const std::string user = B + "user\\zel.ini";
      if (!files::FileExists(user)) return;
      RemoveIniEntries(oem + "zel.plc", user);
      Write("GLOBAL", "NclinkStartupFile", std::nullopt, user);
      Write("GLOBAL", "ModeWithOutNC", std::nullopt, user);
    });
    p.Step(5320, [&] {
      DeleteKey("GLOBAL", "NclinkStartupFile", oem + "zel.ini");
      DeleteKey("GLOBAL", "ModeWithOutNC", oem + "zel.ini");
    });
    p.Step(5330, [&] {
      Regie_Bearbeitung(oem);
      ZEL_Bearbeitung(oem);
    });
    p.Step(5340, [&] { Start("regedit /s " + oem + "baudrate.reg"); });
    std::vector<std::string> texts;
    p.Step(5350, [&] { texts = FileList(oem + "language", "hmi_*.txt"); });
    for (const std::string& name : texts) {
      p.Step(5351, [&] {
        std::string xx = name.substr(name.find('_') + 1, 2);
        const std::string file = oem + "language\\re_" + xx + ".ini";
        NamedCheck(profile::WriteString("HSoftkeyTexts", "HSK6", "HMI", file), file);
      });
    }
  } else {
    // The runtime task keeps its slot in the panel's task list.
    p.Step(5360, [&] {
      const std::string panelRegie = "f:\\oem\\regie.ini";
      int16_t n = FindTaskNumber("panmain", panelRegie);
      if (n < 0) {
        LogLine("InstallSystem(): no task line names panmain in " + panelRegie +
                "; its task list is left as it is");
        return;
      }
      std::string v = ReadIni("TaskConfiguration", "Task6", "", oem + "regie.hmi");
      if (v.empty()) {
        LogLine("InstallSystem(): " + oem + "regie.hmi has no entry Task6; Task" +
                std::to_string(n) + " of " + panelRegie + " is left as it is");
        return;
      }
      Write("TaskConfiguration", "Task" + std::to_string(n), v, panelRegie);
    });
  }

  // 4. melvox.ini and version.ini.
  p.Step(5400, [&] {
    if (!KeepOemFiles && !keepMelvox && files::FileExists(oem + "melvox.ini"))
      NamedCheck(files::DeleteFile(oem + "melvox.ini"), oem + "melvox.ini");
  });
  p.Step(5410, [&] {
    MELVOX_Bearbeitung(oem);
    AufbauVersionIni(oem);
  });

  // 5. Standard screens of projects from 7.2.0.10 on.
  p.Step(5500, [&] {
    std::string v = ReadIni("GLOBAL", "Version", "---", State().BrevantPath + "oem\\hmi\\hmi.ver");
    std::string digits;
    for (char c : v)
      if (c != '.') digits += c;
    long long n = LeadingNumber(digits.size() > 1 ? digits.substr(1, 8) : "");
    if (digits.size() == 8 ? n >= 7020010 : n > 7020095) BuildStandardScreens(oem);
  });

  // 6. Window handling of the hosted runtimes.
  p.Step(5600, [&] {
    const std::vector<profile::core::Change> entries = {
        {"lumiqrun", "fSearchOnlyForTaskWindow", "0"},
        {"lumiqrun", "fKeepPlacement", "1"},
        {"lumiqrun", "fForceTaskFocus", "1"},
        {"lumiqrun", "fSearchForPopups", "0"},
        {"Vistrun", "fSearchOnlyForTaskWindow", "0"},
        {"Vistrun", "fKeepPlacement", "1"},
        {"Vistrun", "fForceTaskFocus", "1"},
        {"Vistrun", "nSleepTimeFL", "150"},
        {"Vistrun", "nSleepTimeA", "250"},
        {"Achsen", "fkeepplacement", "1"},
        {"Axis", "fkeepplacement", "1"},
    };
    Check(profile::WriteStrings(entries, oem + "taskdock.ini"));
  });

  // 7. Softkey texts of the language files.
  if (!update) {
    std::vector<profile::core::Change> softkeys;
    bool empty = typeCode == kTypeQ6 || typeCode == kTypeSlot;
    std::optional<std::string> value;
    if (empty) value = "";
    int highKeys = 6;
    p.Step(5700, [&] {
      if (empty) highKeys = xp && GetBrevantVersionNumber() != 0 ? 6 : 3;
    });
    for (int k = 0; k < highKeys; ++k)
      softkeys.push_back({"HSoftkeyTexts", "HSK" + std::to_string(k), value});
    for (int k = 0; k <= 4; ++k)
      softkeys.push_back({"VSoftkeyTexts", "VSK" + std::to_string(k), value});
    std::vector<std::string> languageFiles;
    p.Step(5710, [&] { languageFiles = FileList(oem + "language", "re_*.ini"); });
    for (const std::string& name : languageFiles)
      p.Step(5711, [&] {
        const std::string file = oem + "language\\" + name;
        NamedCheck(profile::WriteStrings(softkeys, file), file);
      });
  }
}

bool ErmZelDir::RegisterComponents(Procedure& p, const std::string& B, const std::string& S) {
  const std::string oem = B + "oem\\";
  bool xp = false;
  p.Step(5100, [&] { xp = GetOsName() == "Windows XP"; });
  bool stopped = false;

  // 8. Registration.
  std::string W;
  p.Step(5800, [&] {
    Set("lblInfo1", "Caption", "Register Components.....");
    Set("lblInfo2", "Caption", "");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
    W = script::ExpandEnvironmentStrings("%WINDIR%");
  });

  // 9. Microsoft components: their failures go to the log only. A copy that
  // a power cut separated from its registration is made again.
  int line = 5900;
  std::string pending;
  IgnoreErrors([&] { pending = PendingRegistration(); });
  for (const MicrosoftComponent& c : kMicrosoftComponents) {
    ++line;
    try {
      const std::string installed = W + "\\system32\\" + c.file;
      bool copy = c.condition == MicrosoftComponent::kMissing ? !files::FileExists(installed)
                  : c.condition == MicrosoftComponent::kOlder
                      ? !SystemCopyIsCurrent(S + c.file)
                      : !xp && !SystemCopyIsCurrent(S + c.file);
      if (copy || EqualNoCase(pending, installed))
        stopped = !CopyAndRegister(p, line, S + c.file, installed,
                                   c.registered ? "regsvr32 /s  " : "") ||
                  stopped;
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      LogLine("InstallSystem= " + CurrentErrorDescription() + " Line=" + std::to_string(line));
    }
    if (stopped) return false;
  }

  // 10. Own components. The two control libraries are delivered as .dll
  // files; they are registered under that name.
  const std::string servers[] = {"p7tncsvx.exe", "HeadHMI.exe", "Faultex.exe"};
  for (const std::string& server : servers)
    p.Step(6010, [&] { Start(oem + server + " /regserver"); });
  for (const char* server : {"AlarmSrv.exe", "HmiFaultexServer.exe"})
    p.Step(6020, [&] {
      if (files::FileExists(oem + server)) Start(oem + server + " /regserver");
    });
  for (const char* control : {"zelctr32hmi.dll", "zelctrppghmi.dll"})
    p.Step(6030, [&] {
      if (files::FileExists(oem + control)) Start("regsvr32 /s " + oem + control);
    });
  for (const char* control : {"ScriptObjekt.ocx", "hmigrid.ocx", "sym_ausw.ocx", "hmiobj.ocx"})
    p.Step(6040, [&] { Start("regsvr32 /s " + oem + control); });
  p.Step(6050, [&] { Start(oem + "shutdown.exe /regserver"); });
  p.Step(6060, [&] { Start("regsvr32 /s f:\\zel2\\ListBoxMod.dll"); });
  p.Step(6070, [&] { Start("regsvr32 /s f:\\zel2\\dctl.ocx"); });
  bool softkeysDue = false;
  const std::string softkeys = "f:\\zel2\\SoftkeysNew.dll";
  p.Step(6080, [&] {
    softkeysDue = !files::FileExists(softkeys) || EqualNoCase(PendingRegistration(), softkeys);
  });
  if (softkeysDue) {
    bool goOn = true;
    p.Step(6080, [&] {
      goOn = CopyAndRegister(p, 6080, S + "SoftkeysNew.dll", softkeys, "regsvr32 /s ");
    });
    if (!goOn) return false;
  }
  p.Step(6090, [&] { Start(oem + "AlarmListServer.exe /regserver"); });
  p.Step(6100, [&] { Start("regedit /s " + oem + "AlarmListServer.reg"); });
  p.Step(6110, [&] { Start("regsvr32 /s " + oem + "hmi\\vantrixhwwidget.dll"); });

  // 11. header.exe is not used where the base folder has its own keys.
  p.Step(6200, [&] {
    if (files::FileExists("f:\\zel2\\keys.ini") && files::FileExists(oem + "header.exe"))
      NamedCheck(files::DeleteFile(oem + "header.exe"), oem + "header.exe");
  });
  return true;
}

}  // namespace zel
