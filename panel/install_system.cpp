// InstallSystem: puts a staged runtime system (d:\VELMORA\) into the panel
// application's folders, in phases: target folders, database, preparation
// and copy run, configuration and registration, the tool-data and
// plant-data set-ups.
#include "panel/install_system.h"

#include <optional>
#include <set>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "copyjobs/keep.h"
#include "iniassembly/ini_merge.h"
#include "panel/ermzeldir.h"
#include "panel/protected_run.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "registry/registration_entries.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/install_history.h"
#include "startup/logging.h"
#include "startup/run_errors.h"
#include "startup/settings.h"
#include "startup/versions.h"
#include "startup/waiting.h"

namespace zel {

const char* const kBackupsWrittenKey = "BackupsWritten";
const char* const kToolMarkerKey = "ToolDataMarkerWritten";
const char* const kPendingRegistrationKey = "PendingRegistration";
const char* const kToolSetUpKey = "ToolDataSetUpDone";
const char* const kPlantSetUpKey = "PlantDataSetUpDone";

bool WriteResumeState(Procedure& p, int line, const char* key,
                      const std::optional<std::string>& value) {
  if (OrDefault(false, [&] { return profile::WriteString("GLOBAL", key, value, kJobFile); }))
    return true;
  p.Fail(line, LastErrorText() + " (" + kJobFile + ", " + key + ")");
  return false;
}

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
  if (!files::FolderExists(folder)) {
    if (!files::CreateFolder(folder)) throw Failure(LastErrorText() + " (" + folder + ")");
  }
}

bool JobFlag(const char* key) { return ReadIni("GLOBAL", key, "", kJobFile) == "1"; }

// A failed operation on an item: the error names it.
void NamedCheck(bool ok, const std::string& item) {
  if (!ok) throw Failure(LastErrorText() + " (" + item + ")");
}

// Starts a program and waits for its end; one that cannot be started is a
// failure that names it.
void Shell(const std::string& commandLine, int windowStyle) {
  if (!ShellAndWait(commandLine, windowStyle))
    throw Failure("Cannot start " + commandLine + ": " + LastErrorText());
}

// The icon folder with all its size folders, or none: it is made under
// another name and renamed into place, so that a run cut off in between
// leaves no icon folder that the next run would take as complete.
void MakeIconFolders(const std::string& ico) {
  if (files::FolderExists(ico)) return;
  const std::string part = ico + ".new";
  ForceDeleteFolder(part);
  NamedCheck(files::CreateFolder(part), part);
  for (const char* size : {"ico640", "ico800", "ico1024", "ico1280", "ico1600"})
    NamedCheck(files::CreateFolder(part + "\\" + size), part + "\\" + size);
  NamedCheck(files::MoveFile(part, ico, false), ico);
}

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

  p.Step(20, [&] {
    B = WithBackslash(B);
    S = WithBackslash(S);
  });

  p.Step(30, [&] {
    SetProgressForm(this, "", "System Installation....", "Quell-Verzeichnis:", "",
                    "Ziel-Verzeichnis:", "", "Datei: ");
    ResetCopyJobs();
  });

  // Before the first change: a run that was cut off is put back, and the
  // run begins only where the runtime fits, the target takes new files and
  // the job file takes the resume state.
  const std::string oem = B + "oem";
  bool installable = false;
  p.Step(35, [&] {
    InstallNeeds needs;
    needs.target = oem + "\\";
    needs.bytes = TreeBytes(S + "oem");
    for (const char* name :
         {"Desktop_anzeigen.scf", "dctl.ocx", "ListBox.dll", "arj.exe", "SoftkeysNew.dll"})
      needs.bytes += FileBytes(S + name);
    if (BrevantKeyMissing) needs.bytes += TreeBytes(S + "brevant");
    needs.writable = {B, oem + "\\", oem + "\\hmi\\", oem + "\\language\\", WithBackslash(kZel2),
                      B + "brevant\\"};
    const std::string onlyAddOnJobs = ReadIni("GLOBAL", "OnlyAddOnJobs", "0", kJobFile);
    if (!profile::WriteString("GLOBAL", "OnlyAddOnJobs", onlyAddOnJobs, kJobFile))
      throw Failure("Cannot write to " + std::string(kJobFile) + ": " + LastErrorText());
    BeginProtectedRun(B, needs);
    installable = true;
  });
  if (!installable) return false;

  // 1. Keyboard sequence setting.
  p.Step(10, [&] {
    Check(WriteIni("ZEL103Keyb", "SeqAct", "196863", State().WindowsDir + "\\system.ini"));
  });

  // 4. Target folders.
  for (const char* folder :
       {"oem", "oem\\hmi", "oem\\hmi\\usermask", "hlp", "oem\\hmi\\Diagbmp", "oem\\hmi\\tolvra",
        "oem\\hmi\\tolvra\\images", "oem\\hmi\\tolvra\\data", "oem\\hmi\\tolvra\\log",
        "oem\\hmi\\tolvra\\scripts", "oem\\language", "oem\\hmi\\script_intern"})
    p.Step(40, [&] { CreateFolderIfMissing(B + folder); });
  p.Step(41, [&] { MakeIconFolders(oem + "\\hmi\\ico"); });

  // 5. Network browsing.
  p.Step(50, [&] { Shell("sc config Browser start= auto", 6); });
  p.Step(51, [&] { Shell("net start Browser", 6); });

  // 6. Database; a set-up ends the program with a restart of Windows, and
  // the next boot runs the job again.
  if (!DatabaseSetUp(p, S)) return false;

  // 7. Alarm history of the runtime that is about to be replaced. While it
  // is not safe, the runtime stays: replacing it would end the export's
  // only chance (the new runtime's version is no longer due for one).
  if (!AlarmRescue(p, B)) {
    history::NoteOutcome(history::kExportPending);  // History: how the job's run ended.
    LogLine("InstallSystem(): the runtime stays in place until its alarm history is exported; "
            "the installation runs again at the next boot");
    return false;
  }

  // From here every file below B that the run changes is kept until the
  // files are done.
  StartKeeping(B);
  const int32_t errorsBefore = State().ErrorsReported;
  // A resume state that cannot be written stops the run: what it protects
  // would happen again at the next boot.
  auto stop = [&] {
    StopKeeping();
    p.Step(1090, [&] { PutBackKept(B, "InstallSystem"); });
    LogLine("InstallSystem(): the job file does not take the state of the run; the run stops");
    return false;
  };

  // 8. Preparation of the copy run.
  p.Step(80, [&] {
    Set("lblInfo1", "Caption", "Preparing files to copy");
    Set("lblInfo2", "Caption", "");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
  });
  // Configuration files whose backup failed: they are not deleted.
  std::set<std::string> unsaved;
  if (!update) {
    // The immediate removals first: the backups hold the files as the
    // copy run would have found them.
    if (typeCode == kTypeNc || typeCode == kTypeVx)
      p.Step(823, [&] { RemoveIniEntries(S + "oem\\regie.q6", oem + "\\regie.ini"); });
    p.Step(826, [&] { RemoveIniEntries(oem + "\\regie_xp.q6", oem + "\\regie.ini"); });
    // The backups, before anything is deleted, and only by the first run
    // of the job: a run repeated over half-installed files must not save
    // them over the panel's own. A put-back leaves them as they are.
    bool backedUp = OrDefault(false, [] { return JobFlag(kBackupsWrittenKey); });
    if (!backedUp) {
      keep::Pause(true);
      for (const char* name : {"netnames", "zel", "melvox", "regie"}) {
        const std::string from = oem + "\\" + name + ".ini", to = oem + "\\" + name + ".alt";
        if (!p.Step(821, [&] {
              if (files::FileExists(from)) NamedCheck(CopyFileWhole(from, to), to);
            }))
          unsaved.insert(std::string(name) + ".ini");
      }
      keep::Pause(false);
      if (unsaved.empty() && !WriteResumeState(p, 821, kBackupsWrittenKey, "1")) return stop();
    }
    p.Step(822, [&] {
      if (KeepOemFiles) return;
      for (const char* pattern : {"zel.ini", "melvox.ini", "regie.ini"})
        if (!unsaved.count(pattern)) QueueDelete(oem, pattern);
      for (const char* pattern : {"regie.oe*", "zel.oe*", "melvox.oe*"}) QueueDelete(oem, pattern);
    });
    if (typeCode == kTypeNc || typeCode == kTypeVx) p.Step(824, [&] { QueueDelete(oem, "keys.ini"); });
    p.Step(825, [&] {
      QueueDelete(oem + "\\hmi", "version.oe*");
      for (const char* pattern : {"netnames.ini", "*regie.pfd", "zeltoplc.nsk", "Ncloc202.plc",
                                  "regie.plc", "melvox.plc", "zel.mn"})
        if (!unsaved.count(pattern)) QueueDelete(oem, pattern);
    });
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
    if (files::FileExists(head)) NamedCheck(files::SetAttributes(head, files::kNormal), head);
  });
  // The tool-data program's time before the copy run; a repeated run keeps
  // the time its first run took (a put-back leaves it too).
  const std::string toolMarkerFile = oem + "\\hmi\\tolvra\\install.ini";
  const std::string toolProgram = oem + "\\hmi\\tolvra\\tolvrato.exe";
  bool markerDue = false;
  p.Step(890, [&] {
    if (JobFlag(kToolMarkerKey)) return;
    keep::Pause(true);
    bool written = profile::WriteString("tolvrato.exe", "LastModified",
                                        GetFileModifiedTimeText(toolProgram), toolMarkerFile);
    keep::Pause(false);
    NamedCheck(written, toolMarkerFile);
    markerDue = true;
  });
  if (markerDue && !WriteResumeState(p, 890, kToolMarkerKey, "1")) return stop();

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

  // 11. Configuration (a melvox.ini whose backup failed stays).
  ConfigureRuntime(p, B, S, typeCode, unsaved.count("melvox.ini") > 0);

  // The files are done: with errors, the panel gets back what it had, and
  // the new runtime is neither registered nor set up. Without, the kept
  // versions stay until the main installation is done: a run cut off in
  // the registrations or set-ups starts again from the panel as it was.
  const bool failed = State().ErrorsReported != errorsBefore;
  StopKeeping();
  if (failed) p.Step(1090, [&] { PutBackKept(B, "InstallSystem"); });
  if (!failed) {
    // 11. Registration.
    if (!RegisterComponents(p, B, S)) return false;

    // 12. Tool-data set-up, when the copy run brought another program; once
    // per job.
    bool ran = false;
    p.Step(1200, [&] {
      if (JobFlag(kToolSetUpKey)) return;
      if (!files::FileExists(oem + "\\hmi\\tolvra\\tolvrato.bat")) return;
      if (ReadIni("tolvrato.exe", "LastModified", "", toolMarkerFile) ==
          GetFileModifiedTimeText(toolProgram))
        return;
      Set("lblInfo1", "Caption", "Installation of ORDIX.....");
      Set("lblInfo2", "Caption", "");
      Refresh("lblInfo1");
      Refresh("lblInfo2");
      NamedCheck(files::SetCurrentDirectory(B.substr(0, 2) + "\\"), B.substr(0, 2) + "\\");
      Shell(B + "OEM\\hmi\\tolvra\\tolvrato.bat zel102", 1);
      ran = true;
    });
    if (ran && !WriteResumeState(p, 1200, kToolSetUpKey, "1")) return false;

    // 13. Plant-data set-up, once per job.
    bool plantRan = false;
    p.Step(1300, [&] {
      if (JobFlag(kPlantSetUpKey)) return;
      if (!files::FolderExists(S + "mdebde") || !files::FileExists(S + "mdebde\\update.bat"))
        return;
      Set("lblInfo1", "Caption", "Installation of MDEBDE for ONDARA.....");
      Set("lblInfo2", "Caption", "");
      Refresh("lblInfo1");
      Refresh("lblInfo2");
      Shell(S + "mdebde\\update.bat " + S + "mdebde\\", 1);
      plantRan = true;
    });
    if (plantRan && !WriteResumeState(p, 1300, kPlantSetUpKey, "1")) return false;
    for (const char* key : {"Language2", "LanguageFont2"}) {
      p.Step(1310, [&] {
        if (!files::FolderExists(S + "mdebde") || !files::FileExists(S + "mdebde\\update.bat"))
          return;
        std::string v = ReadIni("LANGUAGE", key, "", S + "mdebde\\mdebdeax.ini");
        if (!v.empty()) WriteZelIni("LANGUAGE", key, v);
      });
    }
  } else {
    LogLine("InstallSystem(): the panel keeps its runtime; no registration and no set-up runs");
  }

  // 14. The main installation is done; only then are the kept versions
  // dropped (a job file that does not take it leaves them for the run that
  // repeats the job).
  // One write carries the mark and the run's errors: a power cut after it
  // cannot hide them.
  const bool done = p.Step(1400, [&] {
    NamedCheck(MarkMainInstallationDone(kJobFile), kJobFile);
  });
  if (done && !failed) DropKeptAtTheEnd(B, "InstallSystem");
  return true;
}

void ErmZelDir::SetzenRegistryHMIExplorer() {
  WriteInstallInformation(GetVersion("f:\\oem\\panmain.exe"));
}

}  // namespace zel
