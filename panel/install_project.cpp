// InstallProject: puts a staged project (d:\VELMORA\oem\) into the panel
// application's OEM folder, assembles its configuration files and registers
// what the project brings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "iniassembly/assembly.h"
#include "panel/ermzeldir.h"
#include "panel/protected_run.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/processes.h"
#include "platform/profile.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/run_errors.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel {

namespace {

// Captions of every delete job of the project installation.
const char* const kDeleteFrom = "Initialisierung";
const char* const kDeleteTo = "Alte Files l\xF6schen....";

// Highest connection number below oem\conn_<n>\.
constexpr int kLastConnection = 20;

void QueueDelete(const std::string& folder, const std::string& pattern) {
  ConfigDeleteJob(folder, pattern, kDeleteFrom, "", kDeleteTo, "");
}

void QueueCopy(const std::string& from, const std::string& to, const std::string& pattern,
               const std::string& targetName = "") {
  ConfigCopyJob(from, to, pattern, targetName, true);
}

void CreateFolderIfMissing(const std::string& folder) {
  if (!files::FolderExists(folder)) Check(files::CreateFolder(folder));
}

// A missing file has no key to delete; the profile writer would create it
// empty (or fail for a missing folder).
void DeleteKey(const std::string& section, const std::string& key, const std::string& file) {
  if (files::FileExists(file)) Check(profile::WriteString(section, key, std::nullopt, file));
}

// A path as one argument of a command line.
std::string Argument(const std::string& path) {
  return path.find(' ') == std::string::npos ? path : "\"" + path + "\"";
}

// Starts a command with a hidden window and does not wait for it.
void StartHidden(const std::string& commandLine) {
  uint32_t pid = 0;
  Check(proc::StartCommand(commandLine, 0, pid));
}

// Whole seconds of a file's last-modified time: the resolution at which the
// staged and the installed texts are compared.
int64_t ModifiedSeconds(const std::string& path) {
  files::FileTime t = 0;
  Check(files::GetModifiedTime(path, t));
  return static_cast<int64_t>(t / 10000000u);
}

// Plain files of a folder as the installer window's file list shows them.
std::vector<std::string> FileList(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  Check(ListFiles(folder, pattern, false, names));
  return names;
}

// The addresses of the control that netnames.org names for this panel, put
// into netnames.ini where they differ.
void KeepPanelControlAddress(const std::string& oem) {
  const std::string org = oem + "netnames.org", ini = oem + "netnames.ini";
  if (!files::FileExists(org) || !files::FileExists(ini)) return;
  std::string owner = ReadIni("own", "owner", "", org);
  std::string control = ReadIni("conn " + owner, "conn_1", "", org);
  if (owner.empty() || control.empty()) return;
  const std::string param = "param " + control;
  for (const char* key : {"nck_address", "plc_address"}) {
    std::string address = ReadIni(param, key, "", org);
    if (!address.empty() && ReadIni(param, key, "", ini) != address)
      Check(profile::WriteString(param, key, address, ini));
  }
}

}  // namespace

bool ErmZelDir::InstallProject(const std::string& brevantFolder,
                               const std::string& stagingFolder) {
  Procedure p("InstallProject");
  std::string B, T, S;

  p.Step(10, [&] {
    B = WithBackslash(brevantFolder);
    T = B + "oem\\";
    S = WithBackslash(stagingFolder) + "oem\\";
  });

  p.Step(20, [&] {
    SetProgressForm(this, "", "Projekt Installation....", "Quell-Verzeichnis:", "",
                    "Ziel-Verzeichnis:", "", "Datei: ");
    ResetCopyJobs();
  });

  p.Step(30, [&] {
    SetBool("lblInfo1", "Visible", true);
    Set("lblInfo1", "Caption", "Initializing files...");
    // lblInfo2 carries the steps' details from here on.
    SetBool("lblInfo2", "Visible", true);
    Set("lblInfo2", "Caption", "");
  });

  // A run that was cut off put back first: this one starts from the panel
  // as it was. Then nothing is deleted unless the project fits.
  const int32_t errorsBefore = State().ErrorsReported;
  bool installable = false;
  p.Step(35, [&] {
    BeginProtectedRun(B, {T, TreeBytes(S), {T, T + "hmi\\", T + "language\\", B + "brevant\\"}});
    installable = true;
  });
  if (!installable) return false;
  StartKeeping(B);

  p.Step(40, [&] {
    if (files::FolderExists("e:\\mdebde")) QueueCopy(S + "hmi", "e:\\mdebde", "mdebdeax.ini");
  });

  // A file in the place of the tool-data states folder would block it.
  IgnoreErrors([&] {
    std::string states = T + "hmi\\tolvra\\states";
    if (files::FileExists(states)) files::DeleteFile(states);
  });

  p.Step(60, [&] {
    // A panel with its own tool-data set-up keeps its states and files.
    if (!files::FileExists("f:\\OEM\\HMI\\TOLVRA\\DATA\\ORDIX_NET.TXT")) {
      QueueDelete(T + "hmi\\tolvra\\states", "*.*");
      QueueCopy(S + "hmi", T + "hmi\\tolvra\\data", "ordix_*.*");
      QueueCopy(S + "hmi", T + "hmi\\tolvra", "tolvra.xml");
    }
  });

  p.Step(70, [&] {
    QueueDelete(T, "hmi.oem");
    QueueDelete(T, "zel.mn");
    QueueDelete(T + "hmi", "ownhelp.ini");
    QueueDelete(T, "fremdexe.ini");
    QueueDelete(T + "hmi", "bf_config.ini");
  });

  p.Step(80, [&] {
    if (!KeepOemFiles) {
      for (const char* pattern :
           {"regie.ini", "zel.ini", "melvox.ini", "regie.oe*", "zel.oe*", "melvox.oe*"})
        QueueDelete(T, pattern);
    } else {
      int16_t n = FindTaskNumber("taskdock", T + "regie.pfd");
      if (n >= 0) DeleteKey("TaskConfiguration", "Task" + std::to_string(n), T + "regie.ini");
    }
  });

  p.Step(90, [&] { DeleteKey("TaskConfiguration", "Task50", T + "regie.hmi"); });

  p.Step(100, [&] { QueueDelete(T + "hmi", "version.oe*"); });

  // The panel's own network names come back before the project's
  // connection files are applied.
  p.Step(110, [&] {
    if (files::FileExists(T + "netnames.org")) QueueCopy(T, T, "netnames.org", "netnames.ini");
  });

  // Sub-steps of the connection loop are numbered 1201 to 1210.
  for (int n = 0; n <= kLastConnection; ++n) {
    std::string Sn = S, Tn = T;
    if (n > 0) {
      Sn += "conn_" + std::to_string(n) + "\\";
      Tn += "conn_" + std::to_string(n) + "\\";
    }
    if (!files::FolderExists(Sn)) continue;

    p.Step(1201, [&] {
      CreateFolderIfMissing(Tn);
      CreateFolderIfMissing(Tn + "hmi");
      CreateFolderIfMissing(Tn + "language");
    });
    p.Step(1202, [&] {
      if (files::FolderExists(Tn + "hmi\\script"))
        QueueDelete(Tn + "hmi\\script", "*.js");
      else
        Check(files::CreateFolder(Tn + "hmi\\script"));
      QueueCopy(Sn + "hmi\\script", Tn + "hmi\\script", "*.*");
    });
    p.Step(1203, [&] {
      CreateFolderIfMissing(Tn + "hmi\\usermask");
      QueueCopy(Sn + "hmi\\usermask", Tn + "hmi\\usermask", "*.*");
      QueueCopy(Sn + "hmi\\usermask\\", Tn + "hmi\\usermask", "*.tq6m", "*.q6m");
    });
    p.Step(1204, [&] { ConfigDirCopyJob(Sn + "hmi\\ico", Tn + "hmi\\ico", "*.*", "", true); });
    p.Step(1205, [&] {
      CreateFolderIfMissing(Tn + "hlp");
      QueueCopy(Sn + "hlp", Tn + "hlp", "*.*");
    });
    p.Step(1206, [&] {
      CreateFolderIfMissing(Tn + "hmi\\NSBMP");
      QueueCopy(Sn + "hmi\\NSBMP", Tn + "hmi\\NSBMP", "*.*");
    });
    p.Step(1207, [&] { QueueCopy(Sn + "hmi", Tn + "hmi", "*.*"); });
    // Compiled diagnostics texts whose source text changes are outdated.
    // The installed texts are those of the main connection.
    p.Step(1208, [&] {
      for (const std::string& name : FileList(T + "language", "faultex_*.txt")) {
        size_t underscore = name.find('_');
        std::string xx = name.substr(underscore + 1, 2);
        std::string staged = Sn + "language\\faultex_" + xx + ".txt";
        if (files::FileExists(staged) &&
            ModifiedSeconds(staged) != ModifiedSeconds(T + "language\\faultex_" + xx + ".txt"))
          QueueDelete(Tn + "language", "faultex_" + xx + ".bin");
      }
    });
    p.Step(1209, [&] { QueueCopy(Sn + "language", Tn + "language", "*.*"); });
    p.Step(1210, [&] { QueueCopy(Sn, Tn, "*.*"); });
  }

  // PHeader.INI belongs to the panel application's own folder; the delete
  // runs after the copy of oem\hmi above.
  p.Step(130, [&] {
    QueueCopy(S + "hmi", B + "brevant", "PHeader.INI");
    QueueDelete(T + "hmi", "PHeader.INI");
  });

  p.Step(140, [&] {
    Set("lblInfo1", "Caption", "Copying files..... ");
    Set("lblInfo2", "Caption", "");
    SetBool("Label4", "Visible", true);
    SetBool("lblProgress", "Visible", true);
    RunCopyJobs();
    SetBool("Label4", "Visible", false);
    SetBool("lblProgress", "Visible", false);
    Set("txtLabel12", "Text", "");
    Set("txtLabel22", "Text", "");
    Set("lblFile", "Caption", "");
    Set("Label3", "Caption", "");
  });

  // A project's netnames.ini names its connections; the panel's control
  // address, which only a system transfer sets, stays as netnames.org has it.
  p.Step(145, [&] { KeepPanelControlAddress(T); });

  p.Step(150, [&] {
    Set("lblInfo1", "Caption", "Initializing system");
    Set("lblInfo2", "Caption", "re_xx.ini.....");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
  });

  p.Step(160, [&] {
    if (files::FileExists(T + "zeltoplc.nsk") && GetBrevantVersionNumber() != 0 &&
        GetOsName() == "Windows XP")
      AdjustKeyStartup(T);
  });

  p.Step(170, [&] {
    Regie_Bearbeitung(T);
    MELVOX_Bearbeitung(T);
    ZEL_Bearbeitung(T);
    AufbauVersionIni(T);
    BuildStandardScreens(T);
  });

  // Softkey text 6 of the old language files carries over into re_xx.ini.
  // The text is written before its .ino goes: an .ino of the panel's own is
  // not staged again, and a cut between the two would lose it.
  std::vector<std::string> inoFiles;
  p.Step(180, [&] { inoFiles = FileList(T + "language", "re_*.ino"); });
  for (const std::string& name : inoFiles) {
    p.Step(180, [&] {
      std::string ino = T + "language\\" + name;
      std::string v = ReadIni("HSoftkeyTexts", "HSK6", "", ino);
      std::string ini = T + "language\\" + name.substr(0, name.size() - 1) + "i";
      Check(profile::WriteString("HSoftkeyTexts", "HSK6", v, ini));
      Check(files::DeleteFile(ino));
    });
  }

  p.Step(190, [&] {
    for (const std::string& name : FileList(T + "language", "re_*.ini"))
      BuildLanguageIni(T, name.substr(3, 2));
  });

  // The project's NC machine names; the user layer must not override them.
  p.Step(200, [&] {
    if (!files::FileExists(T + "zel.mn")) return;
    std::string v = ReadIni("GLOBAL", "NclinkDefaultMachineName", "", T + "zel.mn");
    Check(profile::WriteString("GLOBAL", "NclinkDefaultMachineName", v, T + "zel.ini"));
    Check(profile::WriteString("GLOBAL", "NclinkMachineName", "MachineSwitch", T + "zel.ini"));
    Check(profile::WriteString("GLOBAL", "NclinkMachineNames", "net,TORVEX", T + "zel.ini"));
    for (const char* key : {"NclinkDefaultMachineName", "NclinkMachineName", "NclinkMachineNames"})
      DeleteKey("GLOBAL", key, "f:\\user\\zel.ini");
  });

  // The files are done: a run with errors puts back what it replaced, a
  // good one drops the kept versions.
  const bool failed = State().ErrorsReported != errorsBefore;
  StopKeeping();
  if (failed) p.Step(205, [&] { PutBackKept(B, "InstallProject"); });

  // A project that was put back is not registered.
  if (!failed) {
    p.Step(210, [&] {
      Set("lblInfo2", "Caption", "Registration.....");
      Refresh("Frame1");
      Refresh("lblInfo2");
      StartHidden("regedit /s " + Argument(T + "hmi\\summe.reg"));
    });

    // ActiveX components of the user masks, controls first.
    for (int i = 0; i <= kLastConnection; ++i) {
      std::string U = i == 0 ? T + "hmi\\usermask\\"
                             : T + "conn_" + std::to_string(i) + "\\hmi\\usermask\\";
      std::vector<std::string> all, components;
      // A missing folder holds no files.
      if (!ListFiles(U, "*.*", false, all) || all.empty()) continue;
      for (const char* pattern : {"*.ocx", "*.dll"}) {
        if (!p.Step(220, [&] { components = FileList(U, pattern); })) continue;
        for (const std::string& name : components)
          p.Step(220, [&] { StartHidden("regsvr32 /s " + Argument(U + name)); });
      }
    }
  }

  // One write carries the mark and the run's errors: a power cut or a
  // question after it cannot hide them.
  const bool done =
      p.Step(230, [&] { Check(MarkMainInstallationDone(kJobFile)); });
  // The kept versions go once the main installation is done; a job file
  // that does not take it leaves them for the run that repeats the job.
  if (done && !failed) DropKeptAtTheEnd(B, "InstallProject");
  return true;
}

}  // namespace zel
