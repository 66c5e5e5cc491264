// Phases 6 and 7 of InstallSystem: the database engine's unattended set-up
// (which restarts Windows), and the rescue of an old runtime's alarm
// history before the runtime is replaced.
#include <string>
#include <vector>

#include "panel/ermzeldir.h"
#include "panel/install_system.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_lists.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/logging.h"
#include "startup/run_errors.h"
#include "startup/settings.h"
#include "startup/waiting.h"

namespace zel {

const char* const kDatabaseSetUpsKey = "DatabaseSetUps";
const int kDatabaseSetUpLimit = 3;

namespace {

const char* const kDataE = "E:\\Program Files\\Microsoft SQL Server\\MSSQL\\Data";
const char* const kDataC = "c:\\Program Files\\Microsoft SQL Server\\MSSQL\\Data";

// Deletes the files of the data folder, keeping its subfolders.
void ClearDataFolder() {
  std::string folder = files::FolderExists(kDataE) ? kDataE : kDataC;
  if (!files::FolderExists(folder)) return;
  std::vector<std::string> names;
  Check(ListFiles(folder, "*.*", false, names));
  for (const std::string& name : names) Check(files::DeleteFile(folder + "\\" + name));
}

// A value of the set-up's command line: in quotes when it holds a blank or
// a quote (a quote doubled, as Windows Installer reads its properties), so
// that a password stays one argument.
std::string SetUpValue(const std::string& value) {
  if (!value.empty() && value.find_first_of(" \t\"") == std::string::npos) return value;
  return "\"" + ReplaceAll(value, "\"", "\"\"") + "\"";
}

}  // namespace

bool ErmZelDir::DatabaseSetUp(Procedure& p, const std::string& S) {
  DatabaseAction action = DatabaseAction::None;
  p.Step(60, [&] { action = DatabaseSetUpDue(S); });
  if (action == DatabaseAction::None) return true;
  const bool install = action == DatabaseAction::Install;

  // A set-up that never leaves the engine behind would restart the panel
  // at every boot: after the limit the installation goes on without it.
  long long runs = OrDefault(0LL, [] {
    return LeadingNumber(ReadIni("GLOBAL", kDatabaseSetUpsKey, "0", kJobFile));
  });
  if (runs >= kDatabaseSetUpLimit) {
    p.Fail(61, std::string("The database ") + (install ? "installation" : "upgrade") +
                   " ran " + std::to_string(runs) +
                   " times without result; the installation goes on without the database");
    return true;
  }
  // An uncounted set-up would run at every boot.
  if (!WriteResumeState(p, 61, kDatabaseSetUpsKey, std::to_string(runs + 1))) return false;

  const std::string password = SetUpValue(DatabaseAdminPassword());
  const bool sp4 = files::FileExists(S + "MSDE\\ReadmeSql2k32desksp4.htm");
  std::string command;
  if (install) {
    p.Step(62, [&] { ClearDataFolder(); });
    command = S + "MSDE\\Setup.exe SECURITYMODE=SQL SAPWD=" + password + " /qn";
  } else if (sp4) {
    command = S +
              "MSDE\\Setup.exe /upgradesp SQLRUN INSTANCENAME=MSSQLSERVER SECURITYMODE=SQL "
              "UPGRADEUSER=sa UPGRADEPWD=" +
              password + " UPGRADE=1 /qn";
  } else {
    command = S + "MSDE\\Setup.exe /upgradesp SQLRUN INSTANCENAME=MSSQLSERVER SECURITYMODE=SQL /qn";
  }
  p.Step(63, [&] {
    if (!ShellAndWait("net stop protectedstorage", 6))
      throw Failure("Cannot start net stop protectedstorage: " + LastErrorText());
  });
  p.Step(64, [&] {
    SetBool("Label2", "Visible", true);
    Set("Label2", "Caption",
        install ? "Please wait about 3 minutes..." : "Please wait about 10 minutes...");
    for (const char* name : {"lblInfo1", "lblInfo2", "lblTimeInfo", "lblTime"})
      SetBool(name, "Visible", true);
    SetBool("Timer1", "Enabled", true);
    Set("lblInfo1", "Caption",
        install ? "Installation of Database is running" : "Upgrade of Database is running");
    Set("lblInfo2", "Caption",
        "System will reboot and \"Installation of VELMORA RT\" will start again");
    Refresh("lblInfo1");
    Refresh("lblInfo2");
  });
  // The command line carries the password: only its program is logged.
  LogLine(std::string("InstallSystem(): database ") + (install ? "installation" : "upgrade") +
          " by " + S + "MSDE\\Setup.exe (run " + std::to_string(runs + 1) + " of " +
          std::to_string(kDatabaseSetUpLimit) + ")");
  const bool started = p.Step(65, [&] {
    if (!ShellAndWait(command, 2, password))
      throw Failure("Cannot start " + S + "MSDE\\Setup.exe: " + LastErrorText());
  });
  std::fill(command.begin(), command.end(), '\0');
  if (!started) {
    // Nothing was set up: a restart would only repeat this at the next boot.
    p.Step(66, [&] {
      SetBool("Timer1", "Enabled", false);
      SetBool("Label2", "Visible", false);
    });
    LogLine("InstallSystem(): the database set-up could not be started; no restart, the job stays "
            "staged");
    return false;
  }

  // Restart; the job runs again at the next boot.
  p.Step(66, [&] {
    SetBool("Timer1", "Enabled", false);
    SetBool("Label2", "Visible", false);
    Refresh();
  });
  SaveRunErrorsBeforeRestart(kJobFile);
  LogLine("InstallSystem(): restart after the database set-up");
  p.Step(67, [&] { sys::EnableShutdownPrivilege(); });
  p.Step(68, [&] { Check(sys::InitiateShutdown("", 0, true, true)); });
  clock::SleepMs(5000);
  LogRunEnd("ZELNAME END (InstallSystem->InitiateSystemShutdown)");
  EndProgram();
}

bool ErmZelDir::AlarmRescue(Procedure& p, const std::string& B) {
  p.Step(70, [&] {
    Set("lblInfo1", "Caption", "");
    Set("lblInfo2", "Caption", "");
    SetBool("lblInfo1", "Visible", true);
    SetBool("lblInfo2", "Visible", true);
  });
  bool due = false;
  p.Step(71, [&] { due = AlarmRescueDue(B); });
  if (!due) return true;
  p.Step(72, [&] { ShellAndWait("net start MSSQLSERVER", 6); });
  p.Step(73, [&] { ShellAndWait("net start DBServerTask", 6); });
  bool safe = false;
  p.Step(74, [&] { safe = ExportAlarmDataFromDB(); });
  return safe;
}

}  // namespace zel
