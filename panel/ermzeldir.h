// ErmZelDir: the full-screen installer window of the panel side, and the
// installation run that its load event starts.
#pragma once
#include <cstdint>
#include <string>

#include "platform/forms.h"

namespace zel {

class Procedure;

// The staging folder and job file on the panel.
extern const char* const kStagingFolder;  // "d:\VELMORA"
extern const char* const kJobFile;        // "d:\VELMORA\hmi_inst.ini"

class ErmZelDir : public ui::Form {
 public:
  ErmZelDir();

  // Members the run sets (they live as long as the window).
  bool RuntimeInstall = false;
  bool KeepOemFiles = false;
  bool BrevantKeyMissing = false;

  // The installation run (started by the load event or the start delay).
  void Init();
  void DoReboot();
  // The end of a run without a job: Timer3 ends the program 2 s later.
  void NoJob();
  void LeaveJobStaged();
  // The file's version text; "" when it has none or cannot be read.
  std::string GetVersion(const std::string& path);

  // Work procedures of the run.
  // False when nothing could be installed (the project does not fit, or the
  // target cannot be written): the job then stays staged.
  bool InstallProject(const std::string& brevantFolder, const std::string& stagingFolder);
  // False when the runtime was left in place because its alarm history is
  // not safe yet: the job then stays staged, and the next boot exports first.
  // False as well when a run stopped because the job file did not take its
  // state; what it had changed below the Brevant folder is put back then.
  bool InstallSystem(const std::string& brevantFolder, const std::string& stagingFolder,
                     int typeCode);
  // The configuration phase of InstallSystem (B and S end in a backslash);
  // its failures are InstallSystem's. keepMelvox: melvox.ini stays (its
  // backup failed).
  void ConfigureRuntime(Procedure& p, const std::string& B, const std::string& S, int typeCode,
                        bool keepMelvox);
  // The registration phase that follows; false when the run must stop (the
  // job file does not take a pending registration).
  bool RegisterComponents(Procedure& p, const std::string& B, const std::string& S);
  // Phase 6 of InstallSystem: the database set-up when it is due; it ends
  // the program with a restart of Windows. False when the run must stop
  // (the job file does not take the count of the set-up's runs).
  bool DatabaseSetUp(Procedure& p, const std::string& S);
  // Phase 7: the alarm history of an old runtime below B; false while it is
  // not safe (see ExportAlarmDataFromDB).
  bool AlarmRescue(Procedure& p, const std::string& B);
  // The alarm history of an old runtime's database into
  // f:\oem\hmi\<computer name>.adb; once per panel. True when the history
  // is safe: in the file and gone from the table, nothing to export, no
  // database to reach (and no delete of an earlier run left to make), or
  // kept in the table and reported (changed since the export, or with a
  // text the code page cannot hold). False while rows are neither exported
  // nor the exported ones deleted: the next run goes on with them.
  bool ExportAlarmDataFromDB();
  // A database time "yyyy-mm-dd hh:mi:ss" as seconds since 1970-01-01, both
  // local, in 11 digits; "00000000000" when it does not convert.
  static std::string DBTime2UTC(const std::string& dbTime);
  // Install information of the runtime of f:\oem\panmain.exe.
  void SetzenRegistryHMIExplorer();
  void AddOnInstallJobs(const std::string& installType);
  void DeleteFiles();
  // True when it changed the computer name and started a restart.
  bool PruefenSetzenRechnerName();

  // Event handlers (the view or the event loop calls them).
  void FormLoad();
  void FormActivate();
  void FormMouseDown(int button, int shift, float x, float y);
  void Label1DblClick();
  void Timer1Tick();
  void Timer2Tick();
  void Timer3Tick();
  void Timer4Tick();

 private:
  // A run with errors and Reboot=1 restarts after showing them (Timer2).
  bool rebootAfterErrors_ = false;
  // Drops the kept versions after a good main installation; a keep folder
  // that cannot be dropped is reported by Init once it has judged the main
  // installation (it is no failure of it).
  void DropKeptAtTheEnd(const std::string& B, const std::string& label);
  std::string notDroppedLabel_, notDropped_;
  // The Brevant folder of the run.
  std::string brevant_ = "f:\\";
};

// The one installer window of the program.
ErmZelDir& Installer();
// A fresh installer window (tests).
void ResetInstaller();

// Last-modified time of a file (a file time, UTC); 0 when it cannot be read.
uint64_t GetFileModifiedTime(const std::string& path);
// The same time as text ("" when it cannot be read).
std::string GetFileModifiedTimeText(const std::string& path);
// Deletes a folder with all it holds, read-only files included; errors are
// swallowed.
void ForceDeleteFolder(const std::string& path);

// Whether the job file asks to go on: false after the staging folder was
// dropped on the operator's (or the countdown's) decision.
bool CheckStaleSetup();

}  // namespace zel
