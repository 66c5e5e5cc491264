// InstallSystem: puts a staged runtime system (d:\VELMORA\) into the panel
// application's folders, in phases: target folders, database, preparation
// and copy run, configuration and registration, the tool-data and
// plant-data set-ups.
#include "panel/install_system.h"

#include <string>

#include "copyjobs/copy_jobs.h"
#include "copyjobs/waiting.h"
#include "iniassembly/ini_merge.h"
#include "panel/ermzeldir.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "registry/registration_entries.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/logging.h"
#include "startup/settings.h"
#include "startup/versions.h"

namespace zel {

const char* const kBackupsWrittenKey = "BackupsWritten";
const char* const kToolMarkerKey = "ToolDataMarkerWritten";
const char* const kPendingRegistrationKey = "PendingRegistration";

namespace {

const char* const kDeleteFrom = "Initialisierung";
const char* const kDeleteTo = "Alte Files l\xF6schen....";
const char* const kZel2 = "f:\\zel2";

void QueueDelete(const std::string& folder, const std::string& pattern) {
  ConfigDeleteJob(folder, pattern, kDeleteFrom, "", kDeleteTo, "");
}

void QueueCopy(const std::string& from, const std::string& to, const std::string& pattern,
               const std::string& targetName = "", bool overwrite = true) {
  ConfigCopyJob(from, to, pattern, targetName, overwrite);
}

void CreateFolderIfMissing(const std::string& folder) {
  if (!files::FolderExists(folder)) Check(files::CreateFolder(folder));
}

bool JobFlag(const char* key) { return ReadIni("GLOBAL", key, "", kJobFile) == "1"; }
void SetJobFlag(const char* key) { Check(profile::WriteString("GLOBAL", key, "1", kJobFile)); }

bool OnEorC(const std::string& relative) {
  return files::FileExists("e:\\" + relative) || files::FileExists("c:\\" + relative);
}

const char* const kMssql = "Program Files\\Microsoft SQL Server\\MSSQL\\";

}  // namespace

DatabaseAction DatabaseSetUpDue(const std::string& S) {
  const std::string sp4 = S + "MSDE\\ReadmeSql2k32desksp4.htm";
  bool sp4Staged = files::FileExists(sp4);
  if (sp4Staged && GetOsName() == "Windows NT 4.0") return DatabaseAction::None;
  if (!files::FileExists(S + "MSDE\\setup.exe")) return DatabaseAction::None;
  const std::string mssql = kMssql;
  if (!OnEorC(mssql + "Binn\\sqlservr.exe")) return DatabaseAction::Install;
  if (!OnEorC(mssql + "Binn\\sqlmaint.exe") ||
      (sp4Staged && !OnEorC(mssql + "ReadmeSql2k32desksp4.htm")))
    return DatabaseAction::Upgrade;
  return DatabaseAction::None;
}

bool AlarmRescueDue(const std::string& B) {
  const std::string panmain = B + "oem\\panmain.exe";
  if (!files::FileExists(panmain)) return false;
  int32_t v = GetFileVersionNumber(panmain);
  return v >= 3020001 && v <= 6010012;
}

bool ErmZelDir::InstallSystem(const std::string& brevantFolder, const std::string& stagingFolder,
                              int typeCode) {
  Procedure p("InstallSystem");
  const bool update = typeCode == kTypeUpdate;
  std::string B = brevantFolder, S = stagingFolder;

  // 1. Keyboard sequence setting.
  p.Step(10, [&] {
    Check(WriteIni("ZEL103Keyb", "SeqAct", "196863", State().WindowsDir + "\\system.ini"));
  });

  p.Step(20, [&] {
    B = WithBackslash(B);
    S = WithBackslash(S);
  });

  p.Step(30, [&] {
    SetProgressForm(this, "", "System Installation....", "Quell-Verzeichnis:", "",
                    "Ziel-Verzeichnis:", "", "Datei: ");
    ResetCopyJobs();
  });

  // 4. Target folders.
  for (const char* folder :
       {"oem", "oem\\hmi", "oem\\hmi\\usermask", "hlp", "oem\\hmi\\Diagbmp", "oem\\hmi\\tolvra",
        "oem\\hmi\\tolvra\\images", "oem\\hmi\\tolvra\\data", "oem\\hmi\\tolvra\\log",
        "oem\\hmi\\tolvra\\scripts", "oem\\language", "oem\\hmi\\script_intern"})
    p.Step(40, [&] { CreateFolderIfMissing(B + folder); });
  p.Step(41, [&] {
    // An existing icon folder keeps the subfolders it has.
    if (files::FolderExists(B + "oem\\hmi\\ico")) return;
    Check(files::CreateFolder(B + "oem\\hmi\\ico"));
    for (const char* size : {"ico640", "ico800", "ico1024", "ico1280", "ico1600"})
      Check(files::CreateFolder(B + "oem\\hmi\\ico\\" + size));
  });

  // 5. Network browsing.
  p.Step(50, [&] { ShellAndWait("sc config Browser start= auto", 6); });
  p.Step(51, [&] { ShellAndWait("net start Browser", 6); });

  // 6. Database; a set-up ends the program with a restart of Windows, and
  // the next boot runs the job again.
  DatabaseSetUp(p, S);

  // 7. Alarm history of the runtime that is about to be replaced. While it
  // is not safe, the runtime stays: replacing it would end the export's
  // only chance (the new runtime's version is no longer due for one).
  if (!AlarmRescue(p, B)) {
    LogLine("InstallSystem(): the runtime stays in place until its alarm history is exported; "
            "the installation runs again at the next boot");
    return false;
  }

  // 8. Preparation of the copy run.
  p.Step(80, [&] {
    Set("lblInfo1", "Caption", "Preparing files to copy");
    Set("lblInfo2", "Caption", "");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
  });
  const std::string oem = B + "oem";
  if (!update) {
    // The backups are made at once, before anything below changes or
    // deletes a configuration file, and only by the first run of the job:
    // a run repeated after a power cut must not save the half-installed
    // files over them.
    bool backedUp = OrDefault(false, [] { return JobFlag(kBackupsWrittenKey); });
    if (!backedUp) {
      bool all = true;
      for (const char* name : {"netnames", "zel", "melvox", "regie"}) {
        all = p.Step(821, [&] {
          const std::string from = oem + "\\" + name + ".ini";
          if (files::FileExists(from)) Check(CopyFileWhole(from, oem + "\\" + name + ".alt"));
        }) && all;
      }
      if (all) p.Step(821, [&] { SetJobFlag(kBackupsWrittenKey); });
    }
    p.Step(822, [&] {
      if (KeepOemFiles) return;
      for (const char* pattern :
           {"zel.ini", "melvox.ini", "regie.ini", "regie.oe*", "zel.oe*", "melvox.oe*"})
        QueueDelete(oem, pattern);
    });
    if (typeCode == kTypeNc || typeCode == kTypeVx) {
      p.Step(823, [&] { RemoveIniEntries(S + "oem\\regie.q6", oem + "\\regie.ini"); });
      p.Step(824, [&] { QueueDelete(oem, "keys.ini"); });
    }
    p.Step(825, [&] {
      QueueDelete(oem + "\\hmi", "version.oe*");
      for (const char* pattern : {"netnames.ini", "*regie.pfd", "zeltoplc.nsk", "Ncloc202.plc",
                                  "regie.plc", "melvox.plc", "zel.mn"})
        QueueDelete(oem, pattern);
    });
    p.Step(826, [&] { RemoveIniEntries(oem + "\\regie_xp.q6", oem + "\\regie.ini"); });
    p.Step(827, [&] { QueueDelete(oem, "regie_xp.q6"); });
  }
  p.Step(830, [&] {
    QueueDelete(oem + "\\hmi", "faul*.txt");
    QueueDelete(oem + "\\language", "faultex*.bin");
  });
  p.Step(840, [&] { ConfigDirCopyJob(S + "oem", oem, "*.*", "", true); });
  p.Step(850, [&] { QueueCopy(S, oem, "Desktop_anzeigen.scf"); });
  p.Step(860, [&] {
    QueueCopy(S, kZel2, "dctl.ocx", "", false);
    QueueCopy(S, kZel2, "ListBox.dll", "ListBoxMod.dll");
    QueueCopy(S, kZel2, "arj.exe");
  });
  if (BrevantKeyMissing) {
    p.Step(870, [&] {
      CreateFolderIfMissing(B + "brevant");
      QueueCopy(oem, B + "brevant", "reg_cmd.exe");
      ConfigDirCopyJob(S + "brevant", B + "brevant", "*.*", "", true);
    });
  }
  p.Step(880, [&] {
    const std::string head = oem + "\\headhmi.exe";
    if (files::FileExists(head)) Check(files::SetAttributes(head, files::kNormal));
  });
  // The tool-data program's time before the copy run; a repeated run keeps
  // the time its first run took.
  const std::string toolMarkerFile = oem + "\\hmi\\tolvra\\install.ini";
  const std::string toolProgram = oem + "\\hmi\\tolvra\\tolvrato.exe";
  p.Step(890, [&] {
    if (JobFlag(kToolMarkerKey)) return;
    Check(profile::WriteString("tolvrato.exe", "LastModified", GetFileModifiedTimeText(toolProgram),
                               toolMarkerFile));
    SetJobFlag(kToolMarkerKey);
  });

  // 9. Copy run.
  p.Step(900, [&] {
    Set("lblInfo1", "Caption", "Copying files");
    Set("lblInfo2", "Caption", "");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
    SetBool("lblProgress", "Visible", true);
    SetBool("Label4", "Visible", true);
    RunCopyJobs();
    SetBool("lblProgress", "Visible", false);
    SetBool("Label4", "Visible", false);
    Refresh("lblProgress");
    Refresh("Label4");
  });

  p.Step(1000, [&] {
    Set("lblInfo1", "Caption", "Initializing System");
    Set("lblInfo2", "Caption", "");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
  });

  // 11. Configuration and registration.
  ConfigureRuntime(p, B, S, typeCode);

  // 12. Tool-data set-up, when the copy run brought another program.
  p.Step(1200, [&] {
    if (!files::FileExists(oem + "\\hmi\\tolvra\\tolvrato.bat")) return;
    if (ReadIni("tolvrato.exe", "LastModified", "", toolMarkerFile) ==
        GetFileModifiedTimeText(toolProgram))
      return;
    Set("lblInfo1", "Caption", "Installation of ORDIX.....");
    Set("lblInfo2", "Caption", "");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
    Check(files::SetCurrentDirectory(B.substr(0, 2) + "\\"));
    ShellAndWait(B + "OEM\\hmi\\tolvra\\tolvrato.bat zel102", 1);
  });

  // 13. Plant-data set-up.
  p.Step(1300, [&] {
    if (!files::FolderExists(S + "mdebde") || !files::FileExists(S + "mdebde\\update.bat")) return;
    Set("lblInfo1", "Caption", "Installation of MDEBDE for ONDARA.....");
    Set("lblInfo2", "Caption", "");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
    ShellAndWait(S + "mdebde\\update.bat " + S + "mdebde\\", 1);
  });
  for (const char* key : {"Language2", "LanguageFont2"}) {
    p.Step(1310, [&] {
      if (!files::FolderExists(S + "mdebde") || !files::FileExists(S + "mdebde\\update.bat"))
        return;
      std::string v = ReadIni("LANGUAGE", key, "", S + "mdebde\\mdebdeax.ini");
      if (!v.empty()) WriteZelIni("LANGUAGE", key, v);
    });
  }

  // 14. The main installation is done.
  p.Step(1400, [&] { Check(profile::WriteString("GLOBAL", "OnlyAddOnJobs", "1", kJobFile)); });
  return true;
}

void ErmZelDir::SetzenRegistryHMIExplorer() {
  WriteInstallInformation(GetVersion("f:\\oem\\panmain.exe"));
}

}  // namespace zel
