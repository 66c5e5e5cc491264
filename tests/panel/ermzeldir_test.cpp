#include "panel/ermzeldir.h"

#include <gtest/gtest.h>

#include "copyjobs/copy_jobs.h"
#include "panel/question_dlg_install.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/support/msde_setup.h"
#include "tests/support/panel_fixture.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

// Counts the restarts of Windows that the program asks for: a world records
// them; under Wine the test runner suppresses them with a line on stderr.
class Restarts {
 public:
  Restarts() {
#ifdef _WIN32
    ::testing::internal::CaptureStderr();
#else
    before_ = Count(world::StateValue("Restarts"));
#endif
  }
  int Made() {
#ifdef _WIN32
    std::string err = ::testing::internal::GetCapturedStderr();
    int n = 0;
    for (size_t at = err.find("restart suppressed"); at != std::string::npos;
         at = err.find("restart suppressed", at + 1))
      ++n;
    return n;
#else
    return Count(world::StateValue("Restarts")) - before_;
#endif
  }

 private:
  static int Count(const std::string& v) { return v.empty() ? 0 : std::stoi(v); }
  int before_ = 0;
};

// Records what the window asks of its view, and clicks dialog buttons when
// told to.
class RecordingView : public ui::View {
 public:
  std::vector<std::string> calls;
  std::string clickOnQuestion;  // button of QuestionDlgInstall to click at once
  int messageBoxAnswer = ui::kIdNo;
  void Shown(ui::Form& f) override {
    calls.push_back("show " + f.Name());
    if (f.Name() == "QuestionDlgInstall") question = &f;
  }
  void Hidden(ui::Form& f) override { calls.push_back("hide " + f.Name()); }
  void SetTopmost(ui::Form& f, bool on) override {
    calls.push_back(std::string(on ? "topmost " : "notopmost ") + f.Name());
  }
  int MessageBox(const std::string& prompt, int, const std::string& title) override {
    calls.push_back("box " + title);
    return messageBoxAnswer;
  }
  void Pump() override {
    if (question && !clickOnQuestion.empty() && question->Visible()) {
      questionDate = question->Get("Label5", "Caption");
      ui::ClickButton(*question, clickOnQuestion);
      clickOnQuestion.clear();
    }
  }
  bool Saw(const std::string& call) const {
    for (const std::string& c : calls)
      if (c == call) return true;
    return false;
  }
  ui::Form* question = nullptr;
  std::string questionDate;  // Label5 of the question when it was answered
};

class ErmZelDirTest : public test::PanelTest {
 protected:
  ErmZelDirTest() : PanelTest(&view) {}
  // Runs the event loop until the program ends; the virtual milliseconds it took.
  uint64_t RunUntilEnd(uint64_t limitMs = 600000) {
    uint64_t start = clock::NowMs();
    try {
      while (clock::NowMs() - start < limitMs) {
        ui::DoEvents();
        clock::SleepMs(10);
      }
    } catch (const ProgramEnd&) {
      return clock::NowMs() - start;
    }
    ADD_FAILURE() << "the program did not end";
    return limitMs;
  }
  // Load with its possible immediate end.
  bool LoadEnds() {
    try {
      window->Load();
    } catch (const ProgramEnd&) {
      return true;
    }
    return false;
  }
  void Job(const std::string& typ, const std::string& extra = "") {
    machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=" + typ + "\r\n" + extra);
  }

  RecordingView view;
};

TEST_F(ErmZelDirTest, NoJobEndsTwoSecondsLater) {
  EXPECT_FALSE(LoadEnds());
  EXPECT_FALSE(window->Visible());
  EXPECT_TRUE(LogHas("Init() <<<<< (no install job found)"));
  uint64_t took = RunUntilEnd();
  EXPECT_GE(took, 2000u);
  EXPECT_LT(took, 2100u);
  EXPECT_TRUE(LogHas("ZELNAME END (Timer3_Timer())"));
}

TEST_F(ErmZelDirTest, TypIsComparedExactly) {
  for (const char* typ : {"system_nc", "DONE", " ", "project", "Project"}) {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    window = std::make_unique<ErmZelDir>();
    Job(typ);
    EXPECT_FALSE(LoadEnds()) << typ;
    EXPECT_TRUE(window->GetBool("Timer3", "Enabled")) << typ;
    EXPECT_TRUE(machine.Exists(kJobFile)) << typ;
  }
}

// A QZ job after its main installation: the runtime's registry records,
// the add-ons with the mapped type, DONE and the clean-up.
TEST_F(ErmZelDirTest, SystemJobAfterItsMainInstallationRecordsTheRuntime) {
  Job("SYSTEM_NC_QZ", "KeepOEMFiles=1\r\nOnlyAddOnJobs=1\r\n");
  for (const char* key : {"SOFTWARE\\Tervane\\Maldero", "SOFTWARE\\Tervane\\KAVRO"})
    registry::CreateKey(registry::Hive::LocalMachine, key);
  EXPECT_TRUE(LoadEnds());
  EXPECT_TRUE(LogHas("Init() >>>>> sTyp=SYSTEM_NC QZ_INSTALLATION=True"));
  EXPECT_TRUE(LogHas("Start installation of VELMORA RT NC (OnlyAddOnJobs=1)"));
  EXPECT_TRUE(LogHas("AddOnInstallJobs() >>>>> (sTyp=SYSTEM_NC)"));
  EXPECT_EQ(window->Get("Label1", "Caption"), "Installation of VELMORA RT (NC Ethernet)");
  EXPECT_NE(window->Get("Frame1", "Caption"), "System Installation....");
  std::string version, path;
  registry::ReadString(registry::Hive::LocalMachine, "SOFTWARE\\Tervane\\Maldero\\VELMORA",
                       "Version", version);
  registry::ReadString(registry::Hive::LocalMachine, "SOFTWARE\\Tervane\\KAVRO\\VELMORA", "Path",
                       path);
  EXPECT_EQ(version, "000");  // no f:\oem\panmain.exe
  EXPECT_EQ(path, "f:\\oem");
  EXPECT_FALSE(machine.Exists("d:\\VELMORA"));
}

// A database set-up that cannot be started (a stand-in that is no program)
// is the run's error and no restart: nothing was set up, and a restart would
// only repeat it at every boot. The job stays staged, its set-up counted.
TEST_F(ErmZelDirTest, ADatabaseSetUpThatCannotStartRestartsNothing) {
  Job("SYSTEM_Q6", "KeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n");
  machine.WriteFile("d:\\VELMORA\\MSDE\\setup.exe", "set-up");
  StageLeastRuntime();
  machine.WriteFile("f:\\oem\\zel.ini", "[GLOBAL]\r\nown=1\r\n");
  Restarts restarts;
  EXPECT_FALSE(LoadEnds());
  EXPECT_EQ(restarts.Made(), 0);
  EXPECT_TRUE(ErrorShown());
  EXPECT_NE(Errors().find("InstallSystem: Cannot start d:\\VELMORA\\MSDE\\Setup.exe"), std::string::npos)
      << Errors();
  EXPECT_TRUE(LogHas("the database set-up could not be started; no restart, the job stays staged"));
  EXPECT_TRUE(LogHas("Init() <<<<< (installation job left staged, lblError.Visible=true)"));
  EXPECT_FALSE(LogHas("InstallSystem->InitiateSystemShutdown"));
  EXPECT_EQ(ReadIni("GLOBAL", "Typ", "", kJobFile), "SYSTEM_Q6");
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", kJobFile), "0");
  EXPECT_EQ(ReadIni("GLOBAL", "DatabaseSetUps", "", kJobFile), "1");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\zel.ini"), "[GLOBAL]\r\nown=1\r\n");
  EXPECT_FALSE(machine.Exists("f:\\zelname.keep"));
}

#ifndef _WIN32
// A due database set-up (a stand-in script that installs the engine) ends
// the run with the restart of Windows; the job stays for the next boot, its
// set-up counted, and the errors of the run before the restart are noted in
// the job file first and shown by the next run, which counts them once.
TEST_F(ErmZelDirTest, ErrorsBeforeTheDatabaseRestartAreShownByTheNextRun) {
  Job("SYSTEM_Q6", "KeepOEMFiles=0\r\nOnlyAddOnJobs=0\r\n");
  machine.WriteFile("d:\\VELMORA\\MSDE\\setup.exe", test::kMsdeSetupScript);
  std::string host;
  ASSERT_TRUE(world::ToHostPath("d:\\VELMORA\\MSDE\\setup.exe", host));
  ::chmod(host.c_str(), 0755);
  ForceDeleteFolder("c:\\Program Files\\Microsoft SQL Server");
  StageLeastRuntime();
  machine.WriteFile("f:\\hlp", "a file where the help folder belongs");
  sys::SetRestartEndsProgramForTests(false);
  EXPECT_TRUE(LoadEnds());
  EXPECT_TRUE(LogHas("InstallSystem(): restart after the database set-up"));
  EXPECT_TRUE(LogHas("ZELNAME END (InstallSystem->InitiateSystemShutdown)"));
  EXPECT_FALSE(LogHas("End of VELMORA RT Q6 installation"));
  ASSERT_TRUE(window->GetBool("lblError", "Visible"));
  EXPECT_EQ(ReadIni("GLOBAL", "InstallErrors", "", kJobFile), "1");
  EXPECT_EQ(ReadIni("GLOBAL", "Typ", "", kJobFile), "SYSTEM_Q6");
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", kJobFile), "0");
  EXPECT_EQ(ReadIni("GLOBAL", "DatabaseSetUps", "", kJobFile), "1");

  ResetState();
  State().LogFile = "e:\\temp\\zelname.log";
  State().WindowsDir = "e:\\winnt";
  window = std::make_unique<ErmZelDir>();
  files::DeleteFile("f:\\hlp");
  EXPECT_FALSE(LoadEnds());  // the engine is there now: the run goes on
  sys::SetRestartEndsProgramForTests(true);
  EXPECT_TRUE(window->GetBool("lblError", "Visible"));
  EXPECT_NE(window->Get("lblError", "Text").find("Init: 1 error(s) occured before the restart"),
            std::string::npos)
      << window->Get("lblError", "Text");
  // A run with errors builds nothing on them and ends with them noted.
  EXPECT_TRUE(LogHas("InstallErrors=1 noted in the job file"));
  EXPECT_TRUE(LogHas("no computer name, registry entries or add-on set-ups follow"));
  EXPECT_FALSE(LogHas("AddOnInstallJobs() >>>>>"));
  EXPECT_FALSE(machine.Exists("d:\\VELMORA"));
}
#endif

// An AppPath that names no folder is taken like a missing one: the project
// goes to f:\oem\ and not to the current drive's root.
TEST_F(ErmZelDirTest, EmptyOrMissingAppPathInstallsIntoDriveF) {
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty AppPath" : "no AppPath");
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    window = std::make_unique<ErmZelDir>();
    if (empty)
      ASSERT_TRUE(registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "AppPath", ""));
    else
      registry::DeleteValue(registry::Hive::LocalMachine, kBrevantKey, "AppPath");
    Job("PROJECT");
    machine.WriteFile("d:\\VELMORA\\oem\\hmi\\marker.ini", empty ? "empty" : "missing");
    LoadEnds();
    EXPECT_TRUE(window->BrevantKeyMissing);
    EXPECT_EQ(machine.ReadFile("f:\\oem\\hmi\\marker.ini"), empty ? "empty" : "missing");
  }
}

TEST_F(ErmZelDirTest, StartDelayKeepsTheWindowHidden) {
  Job("PROJECT");
  machine.WriteFile("f:\\oem\\hmi.ini", "[ZELNAME]\r\nStartTime=5\r\n");
  files::SetModifiedTime(kJobFile, clock::NowFileTime());
  EXPECT_FALSE(LoadEnds());
  EXPECT_TRUE(window->GetBool("Timer4", "Enabled"));
  EXPECT_FALSE(window->Visible());
  for (int i = 0; i < 401; ++i) {  // four ticks
    ui::DoEvents();
    clock::SleepMs(10);
  }
  EXPECT_EQ(window->Get("lblInfo1", "Caption"), "Waiting for subsystems. Please wait 1 sec");
  EXPECT_FALSE(window->Visible());
  EXPECT_FALSE(LogHas("Init() >>>>>"));
}

TEST_F(ErmZelDirTest, StartDelayIsSkippedForDesktopAndWithoutJob) {
  machine.WriteFile("f:\\oem\\hmi.ini", "[ZELNAME]\r\nStartTime=5\r\n");
  EXPECT_FALSE(LoadEnds());  // no job file: no delay
  EXPECT_TRUE(LogHas("Init() >>>>>"));
  EXPECT_FALSE(window->GetBool("Timer4", "Enabled"));
}

TEST_F(ErmZelDirTest, StaleQuestionAsksOnlyAfterTwentyFourHours) {
  const uint64_t kMinute = 60ULL * 10000000, kDay = 24 * 60 * kMinute;
  Job("PROJECT");
  uint64_t now = clock::NowFileTime();
  ASSERT_TRUE(files::SetModifiedTime(kJobFile, now - kDay));
  clock::SetVirtualFileTime(now);
  EXPECT_TRUE(CheckStaleSetup());
  EXPECT_FALSE(view.Saw("show QuestionDlgInstall"));

  ASSERT_TRUE(files::SetModifiedTime(kJobFile, now - kDay - kMinute));
  clock::SetVirtualFileTime(now);
  view.clickOnQuestion = "Start installation";
  EXPECT_TRUE(CheckStaleSetup());
  EXPECT_TRUE(view.Saw("show QuestionDlgInstall"));
  EXPECT_TRUE(machine.Exists(kJobFile));
  // The transfer's time in the system's long forms.
  uint64_t staged = GetFileModifiedTime(kJobFile);
  ASSERT_FALSE(clock::FormatLongLocalTime(staged).empty());
  EXPECT_EQ(view.questionDate, "Setup was transfered on " + clock::FormatLongLocalTime(staged));
}

TEST_F(ErmZelDirTest, UnansweredQuestionDropsTheStagingFolder) {
  const uint64_t kDay = 24ULL * 3600 * 10000000;
  Job("PROJECT");
  machine.WriteFile("d:\\VELMORA\\oem\\locked.txt", "x");
  files::SetAttributes("d:\\VELMORA\\oem\\locked.txt", files::kReadOnly);
  files::SetModifiedTime(kJobFile, clock::NowFileTime() - 2 * kDay);
  uint64_t start = clock::NowMs();
  EXPECT_FALSE(LoadEnds());
  EXPECT_GE(clock::NowMs() - start, 60000u);  // the countdown ran out
  EXPECT_FALSE(machine.Exists("d:\\VELMORA"));
  EXPECT_TRUE(LogHas("Init() <<<<< (no install job found)"));
  EXPECT_TRUE(window->GetBool("Timer3", "Enabled"));
}

TEST_F(ErmZelDirTest, StartDelayIsSkippedForDesktopWithAJob) {
  Job("PROJECT");
  machine.WriteFile("f:\\oem\\hmi.ini", "[ZELNAME]\r\nStartTime=5\r\n");
  State().CommandLine = "-Desktop";
  LoadEnds();  // the run starts within the load event
  EXPECT_TRUE(LogHas("Init() >>>>> sTyp=PROJECT"));
  EXPECT_FALSE(window->GetBool("Timer4", "Enabled"));
  EXPECT_EQ(window->Get("lblInfo1", "Caption").find("Waiting for subsystems"), std::string::npos);
}

// Boot mode 0 restarts without asking; any other asks first.
TEST_F(ErmZelDirTest, DoRebootAsksUnlessBootModeIsZero) {
  struct Case {
    const char* systemIni;  // nullptr: no system.ini (boot mode 1)
    int answer;
    bool asked;
    int restarts;
  } cases[] = {
      {nullptr, ui::kIdYes, true, 1},
      {"[ZEL103]\r\nBootMode=1\r\n", ui::kIdNo, true, 0},
      {"[ZEL103]\r\nBootMode=0\r\n", ui::kIdNo, false, 1},
      {"[ZEL103]\r\nBootMode=x\r\n", ui::kIdNo, false, 1},  // no number: 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemIni ? c.systemIni : "no system.ini");
    if (c.systemIni)
      machine.WriteFile("e:\\winnt\\system.ini", c.systemIni);
    view.calls.clear();
    view.messageBoxAnswer = c.answer;
    Restarts restarts;
    window->DoReboot();
    EXPECT_EQ(restarts.Made(), c.restarts);
    EXPECT_EQ(view.Saw("box VELMORA RT Installation"), c.asked);
    EXPECT_TRUE(LogHas("ZELNAME END (DoReboot->ExitWindowsEx)"));
  }
}

// A job that asks for a restart and had an error: the errors stay on the
// screen (and in the log) for seven seconds, then the restart is asked for.
// (Restarts are counted in DoReboot's test: the programs a run starts would
// inherit the captured output.)
TEST_F(ErmZelDirTest, RebootWithAnErrorShowsTheErrorsFirst) {
  Job("PROJECT", "Reboot=1\r\n");
  machine.WriteFile("d:\\VELMORA\\oem\\hmi\\locked.ini", "new");
  machine.WriteFile("f:\\oem\\hmi\\locked.ini", "old");
  ASSERT_TRUE(files::SetAttributes("f:\\oem\\hmi\\locked.ini", files::kReadOnly));
  view.messageBoxAnswer = ui::kIdYes;
  EXPECT_FALSE(LoadEnds());
  EXPECT_FALSE(view.Saw("box VELMORA RT Installation")) << "asked before the errors were shown";
  EXPECT_TRUE(window->GetBool("lblError", "Visible"));
  EXPECT_NE(Log().find("Init() <<<<< (lblError.Visible=true)"), std::string::npos);
  EXPECT_EQ(Log().find("Init() <<<<< (Reboot)"), std::string::npos);
  EXPECT_FALSE(machine.Exists(kJobFile));  // DONE and cleaned up before the restart
  EXPECT_EQ(window->Get("Timer2", "Interval"), "7000");
  uint64_t took = RunUntilEnd();
  EXPECT_GE(took, 7000u);
  EXPECT_LT(took, 7100u);
  EXPECT_TRUE(view.Saw("box VELMORA RT Installation"));
  std::string log = Log();
  size_t shown = log.find("Init() <<<<< (lblError.Visible=true)");
  size_t reboot = log.find("Init() <<<<< (Reboot)");
  ASSERT_NE(reboot, std::string::npos);
  EXPECT_LT(shown, reboot);
}

TEST_F(ErmZelDirTest, CountdownBarFillsAsTimeRunsOut) {
  QuestionDlgInstall dialog;
  dialog.Show();
  dialog.fullWidth = 0;
  dialog.SetNumber("Label4", "Width", 600);
  // Question would wait; drive its steps by hand.
  dialog.fullWidth = 600;
  dialog.Set("Timer1", "Tag", "60");
  dialog.SetNumber("Label4", "Width", 0);
  for (int i = 0; i < 59; ++i) dialog.Timer1Tick();
  EXPECT_EQ(dialog.Get("Timer1", "Tag"), "1");
  EXPECT_EQ(dialog.GetNumber("Label4", "Width"), 590);
  EXPECT_EQ(dialog.Get("Label3", "Caption"), "The installation will be stopped in 1 seconds");
  dialog.Timer1Tick();
  EXPECT_FALSE(dialog.Loaded());
  EXPECT_EQ(dialog.answer, 2);
}

TEST_F(ErmZelDirTest, ElapsedTimeClock) {
  window->SetBool("lblTime", "Visible", true);
  for (int i = 0; i < 59; ++i) window->Timer1Tick();
  EXPECT_EQ(window->Get("lblTime", "Caption"), "00:59");
  window->Timer1Tick();
  EXPECT_EQ(window->Get("lblTime", "Caption"), "01:00");
  EXPECT_EQ(window->GetBool("Label2", "Visible"), false);  // blinked 60 times
}

TEST_F(ErmZelDirTest, MinimiseOnlyWithRightButtonAndShift) {
  window->FormMouseDown(2, 0, 0, 0);
  EXPECT_EQ(window->Get("", "WindowState"), "2");
  window->FormMouseDown(2, 1, 0, 0);
  EXPECT_EQ(window->Get("", "WindowState"), "1");
}

TEST_F(ErmZelDirTest, DebugModeIsNotTopmost) {
  State().DebugMode = true;
  LoadEnds();
  EXPECT_FALSE(view.Saw("topmost ErmZelDir"));
  State().DebugMode = false;
  window = std::make_unique<ErmZelDir>();
  LoadEnds();
  EXPECT_TRUE(view.Saw("topmost ErmZelDir"));
}

}  // namespace
}  // namespace zel
