// The runtime system installation on a test machine: the phases and their
// conditions one by one. The type codes on whole panels are the end-to-end
// tests' matter (tests/panelsim).
#include "panel/install_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/clock_impl.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/text.h"
#include "process/process_info.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "startup/versions.h"
#include "tests/support/fixture_component.h"
#include "tests/support/msde_setup.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/tree_snapshot.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/posix/world.h"
#include "startup/conventions.h"
#endif

namespace zel {
namespace {

const char kS[] = "d:\\VELMORA\\";
const char kB[] = "f:\\";

using test::Component;

class InstallSystemTest : public test::PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    machine.WriteFile(std::string(kS) + "hmi_inst.ini",
                      "[GLOBAL]\r\nTyp=SYSTEM_Q6\r\nKeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n");
    registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "Version", "06.02.15.00");
    for (const char* folder : {"f:\\oem", "f:\\zel2", "f:\\user"}) files::CreateFolder(folder);
    xp = GetOsName() == "Windows XP";
  }

  void Stage(const std::string& rel, const std::string& data) { machine.WriteFile(kS + rel, data); }
  void Panel(const std::string& rel, const std::string& data) { machine.WriteFile(kB + rel, data); }
  std::string Read(const std::string& rel) { return machine.ReadFile(kB + rel); }
  bool Has(const std::string& rel) { return machine.Exists(kB + rel); }
  std::string Ini(const std::string& rel, const std::string& section, const std::string& key) {
    return ReadIni(section, key, "<none>", kB + rel);
  }
  std::string Job(const std::string& key) {
    return ReadIni("GLOBAL", key, "<none>", std::string(kS) + "hmi_inst.ini");
  }
  void Install(int code) {
    window->InstallSystem("f:", "d:\\VELMORA", code);
    WaitForStartedCommands();
  }
  // The registrations and imports run unattended beside the program; on
  // Windows they must end before the next case empties the drives (in a
  // world they have done their work when their start returns).
  void WaitForStartedCommands() {
#ifdef _WIN32
    for (int i = 0; i < 300; ++i) {
      if (SearchProcessCountNT("regsvr32") + SearchProcessCountNT("regedit") +
              SearchProcessCountNT("f:\\oem\\") + SearchProcessCountNT("f:\\zel2\\") ==
          0)
        return;
      clock::impl::RealSleepMs(100);
    }
    ADD_FAILURE() << "the started commands did not end";
#endif
  }

  // The components that are registered every time, as images that register
  // themselves, and the staged files every runtime has.
  void StageRuntime() {
    const std::string server = Component("server.exe");
    const std::string control = Component("v6_1_98_39.dll");
    ASSERT_FALSE(server.empty() || control.empty()) << "component fixtures missing";
    for (const char* name : {"p7tncsvx.exe", "HeadHMI.exe", "Faultex.exe", "shutdown.exe",
                             "AlarmListServer.exe", "panmain.exe"})
      Stage(std::string("oem\\") + name, server);
    for (const char* name : {"ScriptObjekt.ocx", "hmigrid.ocx", "sym_ausw.ocx", "hmiobj.ocx",
                             "hmi\\vantrixhwwidget.dll"})
      Stage(std::string("oem\\") + name, control);
    for (const char* name : {"dctl.ocx", "ListBox.dll", "SoftkeysNew.dll"}) Stage(name, control);
    Stage("oem\\AlarmListServer.reg", "REGEDIT4\r\n\r\n");
    Stage("oem\\baudrate.reg", "REGEDIT4\r\n\r\n");
    Stage("oem\\keys_xp.ini", "[Keyconfiguration]\r\nKEy2.0=xp\r\n");
    Stage("oem\\hmi\\hmi.zus", "; no task screens\r\n");
    Stage("oem\\regie.hmi", "[TaskConfiguration]\r\nTask6=panmain new\r\n");
  }

  bool xp = false;
};

// The panel's configuration is saved before the preparation deletes any of
// it (regie.ini once the entries of regie_xp.q6 have left it), and a
// repeated run of the same job keeps those backups: even a delivery of
// nothing but panmain.exe and the brevant tree (the least that the run's
// check lets through; a hollow one is refused before this, see
// delivery_check_test.cpp) leaves the old files in the .alt copies.
TEST_F(InstallSystemTest, BackupsComeFirstAndOnlyOncePerJob) {
  const char* names[] = {"netnames", "zel", "melvox", "regie"};
  for (const char* name : names)
    Panel(std::string("oem\\") + name + ".ini", std::string("[Old]\r\n") + name + "=1\r\n");
  Panel("oem\\regie_xp.q6", "[Old]\r\nregie=1\r\n");  // its entries leave regie.ini
  Stage("oem\\panmain.exe", "runtime");
  Stage("brevant\\brevant.hlp", "help");
  Install(kTypeQ6);
  for (const char* name : names) {
    const std::string regie = "regie";
    EXPECT_EQ(Read(std::string("oem\\") + name + ".alt"),
              name == regie ? "[Old]\r\n" : std::string("[Old]\r\n") + name + "=1\r\n")
        << name;
    EXPECT_FALSE(Has(std::string("oem\\") + name + ".ini")) << name;
  }
  EXPECT_EQ(Job(kBackupsWrittenKey), "1");
  // The own components are missing: each start is reported.
  EXPECT_TRUE(ErrorShown());
  EXPECT_NE(Errors().find("InstallSystem: "), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("Line=6010"), std::string::npos) << Errors();

  // The run again, as after a power cut: the half-installed files stay
  // out of the backups.
  Panel("oem\\zel.ini", "[New]\r\nhalf=1\r\n");
  Panel("oem\\netnames.ini", "[New]\r\nhalf=1\r\n");
  Install(kTypeQ6);
  EXPECT_EQ(Read("oem\\zel.alt"), "[Old]\r\nzel=1\r\n");
  EXPECT_EQ(Read("oem\\netnames.alt"), "[Old]\r\nnetnames=1\r\n");
}

// A component that is no Windows image cannot be started: that start is
// reported, the registrations after it still run.
TEST_F(InstallSystemTest, DamagedComponentIsReported) {
  StageRuntime();
  Stage("oem\\Faultex.exe", "not a program");
  Install(kTypeQ6);
  EXPECT_TRUE(ErrorShown());
  EXPECT_NE(Errors().find("Line=6010"), std::string::npos) << Errors();
  EXPECT_EQ(Job("OnlyAddOnJobs"), "1");
}

// NC and VX: the Q6 entries of the staged regie.q6 leave the panel's kept
// regie.ini, and keys.ini goes.
TEST_F(InstallSystemTest, NcRemovesTheQ6EntriesFromAKeptRegie) {
  StageRuntime();
  Stage("oem\\regie.q6", "[TaskConfiguration]\r\nTask4=plcmon\r\n[General]\r\nPlc=Q6\r\n");
  Panel("oem\\regie.ini",
        "[TaskConfiguration]\r\nTask4=plcmon\r\nTask8=own\r\n[General]\r\nPlc=Q6\r\n");
  Panel("oem\\keys.ini", "[Keyconfiguration]\r\nKEy1.0=help\r\n");
  window->KeepOemFiles = true;
  Install(kTypeNc);
  EXPECT_EQ(Ini("oem\\regie.ini", "TaskConfiguration", "Task4"), "<none>");
  EXPECT_EQ(Ini("oem\\regie.ini", "General", "Plc"), "<none>");
  EXPECT_EQ(Ini("oem\\regie.ini", "TaskConfiguration", "Task8"), "own");
  EXPECT_FALSE(Has("oem\\keys.ini"));
  // The backup is regie.ini as the copy run finds it: without the staged
  // Q6 entries.
  EXPECT_EQ(Read("oem\\regie.alt"), "[TaskConfiguration]\r\nTask8=own\r\n[General]\r\n");
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallSystemTest, UpdateKeepsTheConfigurationAndSetsThePanmainTask) {
  StageRuntime();
  Panel("oem\\zel.ini", "[GLOBAL]\r\nown=1\r\n");
  Panel("oem\\regie.ini",
        "[TaskConfiguration]\r\nTask2=Name :=brevant\r\nTask4=Name :=panmain, Prio :=4\r\n");
  Panel("oem\\zeltoplc.nsk", "nsk");
  Install(kTypeUpdate);
  EXPECT_FALSE(Has("oem\\zel.alt"));
  EXPECT_EQ(Ini("oem\\zel.ini", "GLOBAL", "own"), "1");
  EXPECT_TRUE(Has("oem\\zeltoplc.nsk"));
  // The runtime task keeps its slot and gets the delivered entry.
  EXPECT_EQ(Ini("oem\\regie.ini", "TaskConfiguration", "Task4"), "panmain new");
  EXPECT_EQ(Ini("oem\\regie.ini", "TaskConfiguration", "Task2"), "Name :=brevant");
  EXPECT_EQ(Job("OnlyAddOnJobs"), "1");
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallSystemTest, UpdateWithoutPanmainTaskLeavesTheTaskList) {
  StageRuntime();
  const std::string regie = "[TaskConfiguration]\r\nTask2=Name :=brevant\r\n";
  Panel("oem\\regie.ini", regie);
  Install(kTypeUpdate);
  EXPECT_EQ(Read("oem\\regie.ini"), regie);
  EXPECT_EQ(Ini("oem\\regie.ini", "TaskConfiguration", "Task-1"), "<none>");
  EXPECT_NE(machine.ReadFile("e:\\temp\\zelname.log").find("no task line names panmain"),
            std::string::npos);
  EXPECT_FALSE(ErrorShown()) << Errors();
}

// Tasks_Off and Startups_On with their defaults, on a Windows XP panel
// with the Q6 control's NSK connection.
TEST_F(InstallSystemTest, XpTaskAndStartupConfiguration) {
  if (!xp) GTEST_SKIP() << "the machine is no Windows XP";
  StageRuntime();
  Stage("oem\\zeltoplc.nsk", "nsk");
  Panel("zel2\\regie.ini",
        "[StartupConfiguration]\r\nStartup7=c:\\tools\\LNGTOL32.exe\r\n"
        "Startup8=c:\\tools\\other.exe\r\nStartup9=\r\nStartup40=f:\\melvox\\m.exe\r\n");
  Install(kTypeQ6);
  for (const char* task : {"Task3", "Task4", "Task5"})
    EXPECT_EQ(Ini("oem\\regie_xp.q6", "TaskConfiguration", task), "<empty>") << task;
  EXPECT_EQ(Ini("oem\\regie_xp.q6", "StartupConfiguration", "Startup7"), "<none>");
  EXPECT_EQ(Ini("oem\\regie_xp.q6", "StartupConfiguration", "Startup8"), "<empty>");
  EXPECT_EQ(Ini("oem\\regie_xp.q6", "StartupConfiguration", "Startup9"), "<none>");
  EXPECT_EQ(Ini("oem\\regie_xp.q6", "StartupConfiguration", "Startup40"), "<none>");
  // keys_xp.ini became keys.ini and is gone; no task screen: key 8.0 off.
  EXPECT_EQ(Ini("oem\\keys.ini", "Keyconfiguration", "KEy2.0"), "xp");
  EXPECT_EQ(Ini("oem\\keys.ini", "Keyconfiguration", "KEy8.0"), "<empty>");
  EXPECT_FALSE(Has("oem\\keys_xp.ini"));
  EXPECT_FALSE(ErrorShown()) << Errors();
}

// A QZ installation whose base configuration has its first start-up entry
// where the profile reader does not find it.
TEST_F(InstallSystemTest, QzTakesStartupOneFromTheBytesOfTheBaseConfiguration) {
  if (!xp) GTEST_SKIP() << "the machine is no Windows XP";
  StageRuntime();
  registry::CreateKey(registry::Hive::LocalMachine, "SOFTWARE\\Tervane\\Shared Tools\\Brixel");
  Panel("zel2\\regie.ini", "[Other]\r\nstartup1 =f:\\brevant\\qz.exe /run\r\nx=1\r\n");
  State().QzInstallation = true;
  Install(kTypeQ6);
  EXPECT_EQ(Ini("oem\\regie_xp.q6", "StartupConfiguration", "Startup1"),
            "f:\\brevant\\qz.exe /run");
  std::string line;
  registry::ReadString(registry::Hive::LocalMachine, "SOFTWARE\\Tervane\\Shared Tools\\Brixel",
                       "Line", line);
  EXPECT_EQ(line, "QZ");
  EXPECT_FALSE(ErrorShown()) << Errors();

  // Without such a line nothing is written, and nothing is reported.
  files::DeleteFile("f:\\oem\\regie_xp.q6");
  Panel("zel2\\regie.ini", "[Other]\r\nx=1\r\n");
  Install(kTypeQ6);
  EXPECT_EQ(Ini("oem\\regie_xp.q6", "StartupConfiguration", "Startup1"), "<none>");
  EXPECT_FALSE(ErrorShown()) << Errors();
}

// The Microsoft components are copied into the system folder only where
// that has none or an older one; MSCOMCTL.ocx only where it is missing.
TEST_F(InstallSystemTest, MicrosoftComponentsReplaceOnlyOlderCopies) {
  StageRuntime();
  const std::string delivered = Component("v6_1_98_39.dll");
  for (const char* name : {"MSCOMCT2.ocx", "MSCOMCTL.ocx", "MSFLXGRD.ocx"}) Stage(name, delivered);
  const std::string sys = sys::ExpandEnvironment("%WINDIR%") + "\\system32\\";
  machine.WriteFile(sys + "MSCOMCT2.ocx", Component("v6_0_81_5.dll"));  // older
  machine.WriteFile(sys + "MSCOMCTL.ocx", Component("v6_0_81_5.dll"));  // older, but there
  machine.WriteFile(sys + "MSFLXGRD.ocx", delivered);                   // the same
  Install(kTypeQ6);
  EXPECT_EQ(machine.ReadFile(sys + "MSCOMCT2.ocx"), delivered);
  EXPECT_EQ(machine.ReadFile(sys + "MSCOMCTL.ocx"), Component("v6_0_81_5.dll"));
  EXPECT_EQ(machine.ReadFile(sys + "MSFLXGRD.ocx"), delivered);
  // Components the delivery lacks are only logged.
  EXPECT_FALSE(ErrorShown()) << Errors();
  EXPECT_NE(machine.ReadFile("e:\\temp\\zelname.log").find("InstallSystem= "), std::string::npos);
  for (const char* name : {"MSCOMCT2.ocx", "MSCOMCTL.ocx", "MSFLXGRD.ocx"})
    files::DeleteFile(sys + name);
}

// A run cut off between copying a control into the system folder and
// starting its registration left the control named in the job file: the
// repeated run copies and registers it although the copy is current now.
TEST_F(InstallSystemTest, InterruptedRegistrationIsMadeAgain) {
  StageRuntime();
  const std::string delivered = Component("v6_1_98_39.dll");
  Stage("MSFLXGRD.ocx", delivered);
  const std::string installed = sys::ExpandEnvironment("%WINDIR%") + "\\system32\\MSFLXGRD.ocx";
  machine.WriteFile(installed, delivered);
  ASSERT_TRUE(SystemCopyIsCurrent(std::string(kS) + "MSFLXGRD.ocx"));
  profile::WriteString("GLOBAL", kPendingRegistrationKey, installed,
                       std::string(kS) + "hmi_inst.ini");
  Install(kTypeQ6);
  EXPECT_EQ(Job(kPendingRegistrationKey), "<none>");
#ifndef _WIN32
  std::ifstream in(world::Folder() + "/log/commands.log");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("style=2 regsvr32 /s  " + installed), std::string::npos) << log.str();
#endif
  files::DeleteFile(installed);
}

TEST_F(InstallSystemTest, DatabaseSetUpIsDueWhereTheEngineIsMissingOrOld) {
  ForceDeleteFolder("c:\\Program Files\\Microsoft SQL Server");
  Stage("MSDE\\setup.exe", "setup");
  EXPECT_EQ(DatabaseSetUpDue(kS), DatabaseAction::Install);
  const std::string mssql = "Program Files\\Microsoft SQL Server\\MSSQL\\";
  machine.WriteFile("c:\\" + mssql + "Binn\\sqlservr.exe", "engine");  // c: is not emptied
  EXPECT_EQ(DatabaseSetUpDue(kS), DatabaseAction::Upgrade);
  machine.WriteFile("e:\\" + mssql + "Binn\\sqlmaint.exe", "tool");
  EXPECT_EQ(DatabaseSetUpDue(kS), DatabaseAction::None);
  Stage("MSDE\\ReadmeSql2k32desksp4.htm", "sp4");
  EXPECT_EQ(DatabaseSetUpDue(kS),
            GetOsName() == "Windows NT 4.0" ? DatabaseAction::None : DatabaseAction::Upgrade);
  machine.WriteFile("c:\\" + mssql + "ReadmeSql2k32desksp4.htm", "sp4");
  EXPECT_EQ(DatabaseSetUpDue(kS), DatabaseAction::None);
  files::DeleteFile(std::string(kS) + "MSDE\\setup.exe");
  ForceDeleteFolder("c:\\Program Files\\Microsoft SQL Server");
  EXPECT_EQ(DatabaseSetUpDue(kS), DatabaseAction::None);
  ForceDeleteFolder("c:\\Program Files\\Microsoft SQL Server");
}

TEST_F(InstallSystemTest, AlarmRescueIsDueForRuntimes3201To61012) {
  struct Case {
    const char* installed;  // fixture as f:\oem\panmain.exe, "" none
    bool due;
  } cases[] = {
      {"v6_1_0_12.dll", true}, {"v6_1_0_13.dll", false}, {"v3_2_0_0.dll", false}, {"", false}};
  for (const Case& c : cases) {
    files::DeleteFile("f:\\oem\\panmain.exe");
    if (*c.installed) Panel("oem\\panmain.exe", Component(c.installed));
    EXPECT_EQ(AlarmRescueDue(kB), c.due) << c.installed;
  }
}

#ifndef _WIN32
// The set-ups run as staged stand-ins that note their command lines; a
// world records the commands and the restart.
class DatabasePhaseTest : public InstallSystemTest {
 protected:
  void SetUp() override {
    InstallSystemTest::SetUp();
    sys::SetRestartEndsProgramForTests(false);
    ForceDeleteFolder("c:\\Program Files\\Microsoft SQL Server");
    StageRuntime();
    Stage("MSDE\\setup.exe", test::kMsdeSetupScript);
    std::string host;
    ASSERT_TRUE(world::ToHostPath(std::string(kS) + "MSDE\\setup.exe", host));
    ::chmod(host.c_str(), 0755);
    Panel("oem\\zel.ini", "[GLOBAL]\r\nown=1\r\n");
  }
  void TearDown() override {
    sys::SetRestartEndsProgramForTests(true);
    InstallSystemTest::TearDown();
  }
  // True when the run ended the program (the restart).
  bool InstallEnds(int code) {
    try {
      Install(code);
    } catch (const ProgramEnd&) {
      return true;
    }
    return false;
  }
  std::string WorldLog(const std::string& name) {
    return HostFile(world::Folder() + "/log/" + name);
  }
  static std::string HostFile(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Setups() { return machine.ReadFile("d:\\msde-setups.log"); }
  std::string Log() { return machine.ReadFile("e:\\temp\\zelname.log"); }
  // Started command lines, "style=<n> <line>", in order.
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    std::stringstream in(WorldLog("commands.log"));
    std::string line;
    while (std::getline(in, line)) {
      size_t style = line.find(" style=");
      size_t arrow = line.rfind(" -> ");
      if (style != std::string::npos && arrow != std::string::npos && arrow > style)
        out.push_back(line.substr(style + 1, arrow - style - 1));
    }
    return out;
  }
  bool Ran(const std::string& command) {
    std::vector<std::string> c = Commands();
    return std::find(c.begin(), c.end(), command) != c.end();
  }
  const std::string mssql = "Program Files\\Microsoft SQL Server\\MSSQL\\";
};

// Fresh installation: the data folder's files go (its subfolders stay), the
// set-up runs with the password, Windows restarts and nothing after the
// phase has run; the next run finds the engine and goes on.
TEST_F(DatabasePhaseTest, FreshInstallationRestartsAndTheNextRunGoesOn) {
  struct Case {
    const char* data;  // the data folder that exists
  } cases[] = {{"E:\\"}, {"c:\\"}};
  for (const Case& c : cases) {
    ForceDeleteFolder("c:\\Program Files\\Microsoft SQL Server");
    ForceDeleteFolder("e:\\Program Files");
    files::DeleteFile("d:\\msde-setups.log");
    profile::WriteString("GLOBAL", kDatabaseSetUpsKey, "0", std::string(kS) + "hmi_inst.ini");
    const std::string data = std::string(c.data) + mssql + "Data\\";
    machine.WriteFile(data + "velmora.mdf", "old data");
    machine.WriteFile(data + "keep\\inside.txt", "kept");
    ASSERT_TRUE(InstallEnds(kTypeQ6)) << c.data;
    EXPECT_FALSE(machine.Exists(data + "velmora.mdf")) << c.data;
    EXPECT_EQ(machine.ReadFile(data + "keep\\inside.txt"), "kept") << c.data;
    EXPECT_EQ(Setups(), "SECURITYMODE=SQL SAPWD=k7mu3rwe /qn\r\n") << c.data;
    EXPECT_TRUE(Ran("style=6 net stop protectedstorage"));
    EXPECT_TRUE(Ran("style=2 d:\\VELMORA\\MSDE\\Setup.exe SECURITYMODE=SQL SAPWD=******** /qn"));
  }
  EXPECT_NE(WorldLog("restarts.log")
                .find("InitiateSystemShutdown timeout=0 force=1 reboot=1 message='' (restart)"),
            std::string::npos);
  // The notice: blinking stopped, the two texts stay.
  EXPECT_FALSE(window->GetBool("Timer1", "Enabled"));
  EXPECT_FALSE(window->GetBool("Label2", "Visible"));
  EXPECT_EQ(window->Get("Label2", "Caption"), "Please wait about 3 minutes...");
  EXPECT_TRUE(window->GetBool("lblTime", "Visible"));
  EXPECT_EQ(window->Get("lblInfo1", "Caption"), "Installation of Database is running");
  EXPECT_EQ(window->Get("lblInfo2", "Caption"),
            "System will reboot and \"Installation of VELMORA RT\" will start again");
  // Nothing of the installation after the phase.
  EXPECT_EQ(Job("OnlyAddOnJobs"), "0");
  EXPECT_FALSE(Has("oem\\zel.alt"));
  EXPECT_EQ(Read("oem\\zel.ini"), "[GLOBAL]\r\nown=1\r\n");
  EXPECT_FALSE(ErrorShown()) << Errors();

  // The boot after the restart: the engine is there.
  EXPECT_FALSE(InstallEnds(kTypeQ6));
  EXPECT_EQ(Job("OnlyAddOnJobs"), "1");
  EXPECT_EQ(Setups(), "SECURITYMODE=SQL SAPWD=k7mu3rwe /qn\r\n");
}

TEST_F(DatabasePhaseTest, UpgradesWithAndWithoutUpgradeUser) {
  machine.WriteFile("c:\\" + mssql + "Binn\\sqlservr.exe", "old engine");
  ASSERT_TRUE(InstallEnds(kTypeQ6));
  EXPECT_EQ(Setups(), "/upgradesp SQLRUN INSTANCENAME=MSSQLSERVER SECURITYMODE=SQL /qn\r\n");
  EXPECT_EQ(window->Get("Label2", "Caption"), "Please wait about 10 minutes...");
  EXPECT_EQ(window->Get("lblInfo1", "Caption"), "Upgrade of Database is running");
  EXPECT_FALSE(InstallEnds(kTypeQ6));  // the engine has its tool now

  // The service-pack-4 package, on XP: its readme is missing on the panel.
  files::DeleteFile("d:\\msde-setups.log");
  profile::WriteString("GLOBAL", "OnlyAddOnJobs", "0", std::string(kS) + "hmi_inst.ini");
  Stage("MSDE\\ReadmeSql2k32desksp4.htm", "sp4");
  ASSERT_TRUE(InstallEnds(kTypeQ6));
  EXPECT_EQ(Setups(),
            "/upgradesp SQLRUN INSTANCENAME=MSSQLSERVER SECURITYMODE=SQL UPGRADEUSER=sa "
            "UPGRADEPWD=k7mu3rwe UPGRADE=1 /qn\r\n");
  EXPECT_TRUE(Ran("style=2 d:\\VELMORA\\MSDE\\Setup.exe /upgradesp SQLRUN "
                  "INSTANCENAME=MSSQLSERVER SECURITYMODE=SQL UPGRADEUSER=sa "
                  "UPGRADEPWD=******** UPGRADE=1 /qn"));
  EXPECT_FALSE(InstallEnds(kTypeQ6));
  EXPECT_EQ(Job(kDatabaseSetUpsKey), "2");
}

TEST_F(DatabasePhaseTest, TheServicePack4PackageIsLeftAloneOnNt4) {
  ASSERT_TRUE(world::SetWorldValue("Machine", "Major", "4"));
  ASSERT_TRUE(world::SetWorldValue("Machine", "Minor", "0"));
  ASSERT_TRUE(world::SetWorldValue("Machine", "Build", "1381"));
  Stage("MSDE\\ReadmeSql2k32desksp4.htm", "sp4");
  EXPECT_FALSE(InstallEnds(kTypeQ6));
  EXPECT_EQ(Setups(), "");
  EXPECT_FALSE(Ran("style=6 net stop protectedstorage"));
  EXPECT_EQ(Job("OnlyAddOnJobs"), "1");
}

// A set-up that never leaves the engine restarts the panel three times;
// the fourth run reports it and installs without the database.
TEST_F(DatabasePhaseTest, ASetUpWithoutResultRunsThreeTimesAtMost) {
  Stage("MSDE\\fails", "");
  for (int run = 1; run <= 3; ++run) {
    ASSERT_TRUE(InstallEnds(kTypeQ6)) << run;
    EXPECT_EQ(Job(kDatabaseSetUpsKey), std::to_string(run));
  }
  EXPECT_FALSE(ErrorShown());
  EXPECT_FALSE(InstallEnds(kTypeQ6));
  EXPECT_EQ(Setups(), std::string("SECURITYMODE=SQL SAPWD=k7mu3rwe /qn\r\n") +
                          "SECURITYMODE=SQL SAPWD=k7mu3rwe /qn\r\n" +
                          "SECURITYMODE=SQL SAPWD=k7mu3rwe /qn\r\n");
  EXPECT_TRUE(ErrorShown());
  const std::string report =
      "The database installation ran 3 times without result; the installation goes on without "
      "the database Line=61";
  EXPECT_NE(Errors().find("InstallSystem: " + report), std::string::npos) << Errors();
  EXPECT_NE(Log().find("InstallSystem " + report), std::string::npos);
  EXPECT_EQ(Job("OnlyAddOnJobs"), "1");
}

// The password comes from the setting and shows nowhere but in the set-up's
// own command line.
TEST_F(DatabasePhaseTest, ThePasswordIsASettingThatNoRecordHolds) {
  const std::string secret = "Zel-Pass-4711";
  ASSERT_TRUE(registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "DBAdminPassword",
                                    secret));
  Stage("MSDE\\ReadmeSql2k32desksp4.htm", "sp4");
  machine.WriteFile("c:\\" + mssql + "Binn\\sqlservr.exe", "old engine");
  machine.WriteFile("c:\\" + mssql + "Binn\\sqlmaint.exe", "tool");
  ASSERT_TRUE(InstallEnds(kTypeQ6));  // the upgrade with UPGRADEPWD
  ForceDeleteFolder("c:\\Program Files\\Microsoft SQL Server");
  ASSERT_TRUE(InstallEnds(kTypeQ6));  // the installation with SAPWD
  EXPECT_NE(Setups().find("UPGRADEPWD=" + secret + " "), std::string::npos) << Setups();
  EXPECT_NE(Setups().find("SAPWD=" + secret + " "), std::string::npos) << Setups();

  EXPECT_NE(Log().find("database installation by d:\\VELMORA\\MSDE\\Setup.exe"),
            std::string::npos);
  EXPECT_EQ(Log().find(secret), std::string::npos) << Log();
  EXPECT_EQ(WorldLog("commands.log").find(secret), std::string::npos);
  EXPECT_EQ(Errors().find(secret), std::string::npos);
  std::string staging;
  ASSERT_TRUE(world::ToHostPath(kS, staging));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(staging))
    if (entry.is_regular_file()) {
      EXPECT_EQ(HostFile(entry.path().string()).find(secret), std::string::npos) << entry.path();
    }
}

// A password with blanks stays one argument of the set-up, and the command
// record masks it all the same.
TEST_F(DatabasePhaseTest, APasswordWithBlanksIsOneArgumentOfTheSetUp) {
  const std::string secret = "Zel Pass 4711";
  ASSERT_TRUE(registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "DBAdminPassword",
                                    secret));
  // A set-up that notes each argument in brackets.
  Stage("MSDE\\setup.exe",
        "#!/bin/sh\n"
        "log=\"$(cd \"$(dirname \"$0\")/../..\" && pwd)/msde-setups.log\"\n"
        "for a in \"$@\"; do printf '[%s]' \"$a\" >> \"$log\"; done\n"
        "printf '\\r\\n' >> \"$log\"\n");
  ASSERT_TRUE(InstallEnds(kTypeQ6));
  EXPECT_EQ(Setups(), "[SECURITYMODE=SQL][SAPWD=Zel Pass 4711][/qn]\r\n");
  EXPECT_TRUE(Ran("style=2 d:\\VELMORA\\MSDE\\Setup.exe SECURITYMODE=SQL SAPWD=******** /qn"))
      << WorldLog("commands.log");
  EXPECT_EQ(WorldLog("commands.log").find("Pass"), std::string::npos);
}

// The old runtime's history goes into the export file before the
// preparation; the database services are started for it.
TEST_F(DatabasePhaseTest, AnOldRuntimesAlarmsAreExportedFirst) {
  machine.WriteFile("c:\\" + mssql + "Binn\\sqlservr.exe", "engine");
  machine.WriteFile("c:\\" + mssql + "Binn\\sqlmaint.exe", "tool");
  std::ofstream(world::Folder() + "/database.tsv", std::ios::binary)
      << "SysId\tDate1\tDate2\tDateQuit\tDateBreak\tAlarmnumber\tAlarmtext\tParam1\tParam2\t"
         "Param3\tParam4\tTyp\tSource\tSenderName\tStatus\tMELVOX_Flag\n"
         "2\t2004-05-06 07:08:09\t\\N\tnot a date\t\\N\t12\tOil|low\t\\N\t\\N\t\\N\t\\N\t1\tPLC\t"
         "HMI\tBREAK\t0\n"
         "1\t\\N\t\\N\t\\N\t\\N\t8\teight\t\\N\t\\N\t\\N\t\\N\t8\tS\tN\tQ\t0\n";
  struct Case {
    const char* installed;
    bool exported;
  } cases[] = {{"v6_1_0_13.dll", false}, {"v6_1_0_12.dll", true}};
  for (const Case& c : cases) {
    Panel("oem\\panmain.exe", Component(c.installed));
    profile::WriteString("GLOBAL", "OnlyAddOnJobs", "0", std::string(kS) + "hmi_inst.ini");
    EXPECT_FALSE(InstallEnds(kTypeQ6));
    EXPECT_EQ(Ran("style=6 net start MSSQLSERVER"), c.exported) << c.installed;
    EXPECT_EQ(Ran("style=6 net start DBServerTask"), c.exported) << c.installed;
    EXPECT_EQ(Has("oem\\hmi\\PANEL1.adb"), c.exported) << c.installed;
  }
  EXPECT_EQ(Read("oem\\hmi\\PANEL1.adb"),
            "\x01"
            "12|01083827289|00000000000|00000000000|00000000000|Oil\xA6low|||||1|PLC|HMI|B   |0\r\n");
  EXPECT_EQ(HostFile(world::Folder() + "/database.tsv"),
            "SysId\tDate1\tDate2\tDateQuit\tDateBreak\tAlarmnumber\tAlarmtext\tParam1\tParam2\t"
            "Param3\tParam4\tTyp\tSource\tSenderName\tStatus\tMELVOX_Flag\n");
  EXPECT_FALSE(ErrorShown()) << Errors();
}
#endif

// tolvrato.bat runs when the copy run brought another tolvrato.exe, once
// per job: a run repeated after it does not start it again. The plant-data
// set-up's language keys go into the first zel.ini of the layers.
TEST_F(InstallSystemTest, ToolDataAndPlantDataSetUps) {
  StageRuntime();
  Stage("oem\\hmi\\tolvra\\tolvrato.exe", "new tool program");
  Stage("oem\\hmi\\tolvra\\tolvrato.bat",
        ":; printf 'ran\\n' >> \"$(dirname \"$0\")/ran.txt\"; exit 0\r\n@echo ran>> "
        "\"%~dp0ran.txt\"\r\n");
  files::SetModifiedTime("d:\\VELMORA\\oem\\hmi\\tolvra\\tolvrato.exe", 133000000000000000ULL);
  Stage("mdebde\\update.bat", ":; exit 0\r\n@echo off\r\n");
  Stage("mdebde\\mdebdeax.ini", "[LANGUAGE]\r\nLanguage2=\r\nLanguageFont2=Arial Greek\r\n");
  Panel("user\\zel.ini", "[LANGUAGE]\r\nLanguage2=uk\r\n");

  auto runs = [&] {
    std::string text = Read("oem\\hmi\\tolvra\\ran.txt");
    size_t n = 0;
    for (size_t at = text.find("ran"); at != std::string::npos; at = text.find("ran", at + 1)) ++n;
    return n;
  };
  Install(kTypeQ6);
  EXPECT_EQ(runs(), 1u);
  EXPECT_EQ(Ini("oem\\hmi\\tolvra\\install.ini", "tolvrato.exe", "LastModified"), "");
  EXPECT_EQ(Ini("user\\zel.ini", "LANGUAGE", "Language2"), "uk");
  EXPECT_EQ(Ini("user\\zel.ini", "LANGUAGE", "LanguageFont2"), "Arial Greek");

  EXPECT_EQ(Job(kToolSetUpKey), "1");
  // The same job again, as after a power cut past the set-up: it has run.
  Install(kTypeQ6);
  EXPECT_EQ(runs(), 1u);
  // A new job with the same program: no set-up.
  machine.WriteFile(std::string(kS) + "hmi_inst.ini", "[GLOBAL]\r\nTyp=SYSTEM_Q6\r\n");
  Install(kTypeQ6);
  EXPECT_EQ(runs(), 1u);
  EXPECT_FALSE(ErrorShown()) << Errors();
}

TEST_F(InstallSystemTest, StandardScreensFromProjectVersion7020010) {
  StageRuntime();
  struct Case {
    const char* version;
    bool built;
  } cases[] = {{"07.01.00.99", false}, {"07.02.00.10", true}, {"", false}};
  for (const Case& c : cases) {
    Panel("oem\\language\\sk_gr.hmi", "[SK]\r\nSK1=Standard\r\n");
    Panel("oem\\language\\sk_gr.tmp", "[SK]\r\nSK1=Project\r\n");
    Panel("oem\\language\\sk_gr.txt", "old");
    files::DeleteFile("f:\\oem\\hmi\\hmi.ver");
    if (*c.version) Panel("oem\\hmi\\hmi.ver", std::string("[GLOBAL]\r\nVersion=") + c.version);
    Install(kTypeQ6);
    EXPECT_EQ(Read("oem\\language\\sk_gr.txt") != "old", c.built) << c.version;
  }
}

TEST_F(InstallSystemTest, FoldersHeaderAndBrevantFolder) {
  StageRuntime();
  Panel("oem\\hmi\\ico\\ico640\\a.ico", "a");  // an icon folder without ico1024
  Panel("zel2\\keys.ini", "[Keyconfiguration]\r\n");
  Stage("oem\\header.exe", Component("server.exe"));
  Stage("oem\\reg_cmd.exe", Component("server.exe"));
  Stage("brevant\\brevant.cfg", "cfg");
  window->BrevantKeyMissing = true;
  Install(kTypeNc);
  for (const char* folder :
       {"oem\\hmi\\usermask", "hlp", "oem\\hmi\\Diagbmp", "oem\\hmi\\tolvra\\images",
        "oem\\hmi\\tolvra\\data", "oem\\hmi\\tolvra\\log", "oem\\hmi\\tolvra\\scripts",
        "oem\\language", "oem\\hmi\\script_intern"})
    EXPECT_TRUE(files::FolderExists(kB + std::string(folder))) << folder;
  EXPECT_FALSE(files::FolderExists("f:\\oem\\hmi\\ico\\ico1024"));
  EXPECT_FALSE(Has("oem\\header.exe"));
  EXPECT_EQ(Read("brevant\\brevant.cfg"), "cfg");
  EXPECT_EQ(Read("brevant\\reg_cmd.exe"), Component("server.exe"));
  EXPECT_EQ(machine.ReadFile("f:\\zel2\\ListBoxMod.dll"), Component("v6_1_98_39.dll"));
  EXPECT_EQ(ReadIni("ZEL103Keyb", "SeqAct", "", "e:\\winnt\\system.ini"), "196863");
  EXPECT_FALSE(ErrorShown()) << Errors();
}

// Softkey texts by type code; the NC data server keys of the panel's zel
// files and the base softkey of every language with texts.
TEST_F(InstallSystemTest, SoftkeysAndNcKeysByTypeCode) {
  StageRuntime();
  Stage("oem\\language\\hmi_gr.txt", "texts");
  Stage("oem\\zel.plc", "[GLOBAL]\r\nPlc=1\r\n");
  struct Case {
    int code;
    const char* hsk0;  // "<none>": deleted
    const char* hsk3;
  } cases[] = {
      {kTypeQ6, "", xp ? "" : "Tools"}, {kTypeSlot, "", xp ? "" : "Tools"},
      {kTypeNc, "<none>", "<none>"},    {kTypeVx, "<none>", "<none>"},
      {kTypeUpdate, "Auto", "Tools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Stage("oem\\language\\re_gr.ini",
          "[HSoftkeyTexts]\r\nHSK0=Auto\r\nHSK3=Tools\r\n[VSoftkeyTexts]\r\nVSK4=End\r\n");
    Panel("user\\zel.ini", "[GLOBAL]\r\nPlc=user\r\nNclinkStartupFile=x\r\nkeep=1\r\n");
    Panel("oem\\zel.ini", "[GLOBAL]\r\nModeWithOutNC=1\r\n");
    window->KeepOemFiles = true;
    Install(c.code);
    EXPECT_EQ(Ini("oem\\language\\re_gr.ini", "HSoftkeyTexts", "HSK0"), c.hsk0);
    EXPECT_EQ(Ini("oem\\language\\re_gr.ini", "HSoftkeyTexts", "HSK3"), c.hsk3);
    bool update = c.code == kTypeUpdate;
    EXPECT_EQ(Ini("oem\\language\\re_gr.ini", "VSoftkeyTexts", "VSK4"),
              update                                   ? "End"
              : c.code == kTypeNc || c.code == kTypeVx ? "<none>"
                                                       : "");
    EXPECT_EQ(Ini("oem\\language\\re_gr.ini", "HSoftkeyTexts", "HSK6"), update ? "<none>" : "HMI");
    EXPECT_EQ(Ini("user\\zel.ini", "GLOBAL", "Plc"), update ? "user" : "<none>");
    EXPECT_EQ(Ini("user\\zel.ini", "GLOBAL", "NclinkStartupFile"), update ? "x" : "<none>");
    EXPECT_EQ(Ini("user\\zel.ini", "GLOBAL", "keep"), "1");
    EXPECT_EQ(Ini("oem\\zel.ini", "GLOBAL", "ModeWithOutNC"), update ? "1" : "<none>");
  }
  EXPECT_EQ(Ini("oem\\taskdock.ini", "Vistrun", "nSleepTimeA"), "250");
  EXPECT_EQ(Ini("oem\\taskdock.ini", "Axis", "fkeepplacement"), "1");
}


// Every file and folder below the drives the installation touches, with
// contents and read-only marks.
std::map<std::string, std::string> Machine() {
#ifdef _WIN32
  // Under Wine c: is the prefix's own drive (Windows, and links into the
  // host's home): only the panel's folders on it.
  const std::vector<std::string> tops = {"c:\\RunOEM", "c:\\Program Files\\Microsoft SQL Server",
                                         "d:", "e:", "f:"};
#else
  const std::vector<std::string> tops = {"c:", "d:", "e:", "f:"};
#endif
  return test::Snapshot(tops, {test::kPanelLog}, test::SnapshotDetail::FoldersAndMarks);
}

// A job file that does not take the run's state: nothing is installed and
// nothing changes (no set-up, no restart); the error names the file.
TEST_F(InstallSystemTest, AReadOnlyJobFileRefusesTheRunAndChangesNothing) {
  StageRuntime();
  Panel("oem\\zel.ini", "[GLOBAL]\r\noperator=1\r\n");
  Stage("MSDE\\setup.exe", "setup");  // a database set-up that would be due
  ForceDeleteFolder("c:\\Program Files\\Microsoft SQL Server");
  ASSERT_TRUE(files::SetAttributes(std::string(kS) + "hmi_inst.ini", files::kReadOnly));
  const std::map<std::string, std::string> before = Machine();
  EXPECT_FALSE(window->InstallSystem("f:", "d:\\VELMORA", kTypeQ6));
  EXPECT_EQ(Machine(), before);
  EXPECT_TRUE(ErrorShown());
  EXPECT_NE(Errors().find("InstallSystem: "), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("d:\\VELMORA\\hmi_inst.ini"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("Line=35"), std::string::npos) << Errors();
  files::SetAttributes(std::string(kS) + "hmi_inst.ini", files::kNormal);
}

// A backup that cannot be made (a read-only .alt, or a folder in its place)
// keeps its file from being deleted; the error names the backup, and the
// run puts back what it changed.
TEST_F(InstallSystemTest, AFailedBackupKeepsItsFile) {
  StageRuntime();
  Stage("oem\\zel.ini", "[GLOBAL]\r\nnew=1\r\n");
  const struct {
    const char* name;
    void (*block)(test::TestMachine&);
  } cases[] = {
      {"read-only",
       [](test::TestMachine& m) {
         m.WriteFile("f:\\oem\\zel.alt", "old backup");
         files::SetAttributes("f:\\oem\\zel.alt", files::kReadOnly);
       }},
      {"folder", [](test::TestMachine&) { files::CreateFolder("f:\\oem\\zel.alt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Panel("oem\\zel.ini", "[GLOBAL]\r\noperator=1\r\n");
    Panel("oem\\regie.ini", "[TaskConfiguration]\r\nTask2=own\r\n");
    c.block(machine);
    Install(kTypeQ6);
    EXPECT_EQ(Read("oem\\zel.ini"), "[GLOBAL]\r\noperator=1\r\n");
    EXPECT_EQ(Read("oem\\regie.ini"), "[TaskConfiguration]\r\nTask2=own\r\n");
    EXPECT_TRUE(ErrorShown());
    EXPECT_NE(Errors().find("(f:\\oem\\zel.alt) Line=821"), std::string::npos) << Errors();
    EXPECT_EQ(Job(kBackupsWrittenKey), "<none>");
    EXPECT_FALSE(files::FolderExists("f:\\zelname.keep"));
    EXPECT_NE(machine.ReadFile("e:\\temp\\zelname.log")
                  .find("InstallSystem: errors occured, the replaced files are put back"),
              std::string::npos);
    files::SetAttributes("f:\\oem\\zel.alt", files::kNormal);
    files::DeleteFile("f:\\oem\\zel.alt");
    files::RemoveFolder("f:\\oem\\zel.alt");
    window->Set("lblError", "Text", "");
    window->SetBool("lblError", "Visible", false);
  }
}

// An icon folder is made whole or not at all: what a run cut off while
// making it left behind is made again in full.
TEST_F(InstallSystemTest, IconFoldersAreMadeInFullAfterAnInterruption) {
  StageRuntime();
  files::CreateFolder("f:\\oem\\hmi");
  files::CreateFolder("f:\\oem\\hmi\\ico.new");
  files::CreateFolder("f:\\oem\\hmi\\ico.new\\ico640");
  Install(kTypeQ6);
  for (const char* size : {"ico640", "ico800", "ico1024", "ico1280", "ico1600"})
    EXPECT_TRUE(files::FolderExists(std::string("f:\\oem\\hmi\\ico\\") + size)) << size;
  EXPECT_FALSE(files::FolderExists("f:\\oem\\hmi\\ico.new"));
}

// A component whose copy fails is not named as pending, and no
// registration of it is started.
TEST_F(InstallSystemTest, AComponentWhoseCopyFailedIsNotRegistered) {
  StageRuntime();
  const std::string sys = sys::ExpandEnvironment("%WINDIR%") + "\\system32\\";
  files::DeleteFile(sys + "MSCOMCTL.ocx");  // due, but not staged: the copy fails
  Install(kTypeQ6);
  EXPECT_FALSE(machine.Exists(sys + "MSCOMCTL.ocx"));
  EXPECT_EQ(Job(kPendingRegistrationKey), "<none>");
  const std::string log = machine.ReadFile("e:\\temp\\zelname.log");
  EXPECT_NE(log.find("(" + sys + "MSCOMCTL.ocx) Line=5903"), std::string::npos) << log;
#ifndef _WIN32
  std::ifstream in(world::Folder() + "/log/commands.log");
  std::stringstream commands;
  commands << in.rdbuf();
  EXPECT_EQ(commands.str().find("MSCOMCTL"), std::string::npos) << commands.str();
#endif
}


// A set-up whose command line names no program that can be started (the
// staging folder's name has a blank) is reported with its command line.
// Windows itself tries the unquoted line at each blank and finds the batch
// file, so this way of making a start fail exists only in a world.
#ifndef _WIN32
TEST_F(InstallSystemTest, ASetUpThatCannotBeStartedIsReported) {
  machine.WriteFile("d:\\VEL MORA\\mdebde\\update.bat", ":; exit 0\r\n@echo off\r\n");
  window->InstallSystem("f:", "d:\\VEL MORA", kTypeQ6);
  WaitForStartedCommands();
  EXPECT_TRUE(ErrorShown());
  EXPECT_NE(Errors().find("Cannot start d:\\VEL MORA\\mdebde\\update.bat d:\\VEL MORA\\mdebde\\: "),
            std::string::npos)
      << Errors();
  EXPECT_NE(Errors().find("Line=1300"), std::string::npos) << Errors();
}
#endif


// The job file stops taking writes once the backups are made (as a disk
// that fails): the run stops before it deletes or copies anything, puts
// back what it changed and names the key it could not write.
files::PathHook g_earlierHook = nullptr;
bool g_jobFileLocked = false;
void LockTheJobFileAfterTheBackups(const std::string& path) {
  if (g_earlierHook) g_earlierHook(path);
  if (g_jobFileLocked || !EndsWithNoCase(path, "regie.alt")) return;
  g_jobFileLocked = true;
  files::SetAttributes(kJobFile, files::kReadOnly);
}

TEST_F(InstallSystemTest, AJobFileThatNoLongerTakesTheStateStopsTheRun) {
  StageRuntime();
  Stage("oem\\zel.ini", "[GLOBAL]\r\nnew=1\r\n");
  Panel("oem\\zel.ini", "[GLOBAL]\r\noperator=1\r\n");
  Panel("oem\\regie.ini", "[TaskConfiguration]\r\nTask2=own\r\n");
  Panel("oem\\regie_xp.q6", "[TaskConfiguration]\r\nTask2=own\r\n");
  g_earlierHook = files::ChangeHook();
  g_jobFileLocked = false;
  files::SetChangeHook(LockTheJobFileAfterTheBackups);
  const bool done = window->InstallSystem("f:", "d:\\VELMORA", kTypeQ6);
  files::SetChangeHook(g_earlierHook);
  files::SetAttributes(kJobFile, files::kNormal);
  ASSERT_TRUE(g_jobFileLocked);
  EXPECT_FALSE(done);
  EXPECT_NE(Errors().find("(d:\\VELMORA\\hmi_inst.ini, BackupsWritten) Line=821"),
            std::string::npos)
      << Errors();
  // The entries of regie_xp.q6 had left regie.ini: they are back.
  EXPECT_EQ(Read("oem\\regie.ini"), "[TaskConfiguration]\r\nTask2=own\r\n");
  EXPECT_EQ(Read("oem\\zel.ini"), "[GLOBAL]\r\noperator=1\r\n");
  EXPECT_FALSE(files::FolderExists("f:\\zelname.keep"));
  EXPECT_EQ(Job("OnlyAddOnJobs"), "0");
  EXPECT_NE(machine.ReadFile("e:\\temp\\zelname.log")
                .find("the job file does not take the state of the run; the run stops"),
            std::string::npos);
}

}  // namespace
}  // namespace zel
