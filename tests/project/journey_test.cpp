// The whole journey on Linux, in two worlds: an engineering PC with a
// project folder transfers the project to PANEL1 over the panel's shares,
// then the panel boots and installs what was staged.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/posix/world.h"
#include "platform/system.h"
#include "project/copy_dlg.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "main/main.h"
#include "startup/settings.h"
#include "tests/project/project_fixture.h"
#include "tests/support/fixture_paths.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

const char kProject[] = "d:\\Projects\\Sample\\";
const char kLanguageFile[] = "c:\\tools\\english.txt";

void HostWrite(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Writes a file at a Windows path of the current world, creating folders.
void WriteFile(const std::string& path, const std::string& data) {
  // The search starts at index 3 to pass the drive prefix. For "c:\\tools\\english.txt", the first
  // backslash found is at 8, so "c:\\tools" is created before the file is written.
  size_t start = path.find('\\', 3);
  for (size_t p = start; p != std::string::npos; p = path.find('\\', p + 1))
    if (!files::FolderExists(path.substr(0, p))) files::CreateFolder(path.substr(0, p));
  ASSERT_TRUE(files::WriteAll(path, data)) << path;
}

std::string ReadFile(const std::string& path) {
  std::string data;
  // A missing file and an empty file both give "", so comparisons treat them alike.
  return files::ReadAll(path, data) ? data : "";
}

class JourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ZELNAME_WORLD is saved here and restored in TearDown, so the test leaves the process
    // environment as it found it.
    const char* old = std::getenv("ZELNAME_WORLD");
    if (old) previousWorld_ = old;
    std::string pattern = std::string(ZEL_TEST_WORLD_ROOT) + "/journey-XXXXXX";
    fs::create_directories(ZEL_TEST_WORLD_ROOT);
    // mkdtemp replaces XXXXXX in place, so pattern becomes the unique root holding both worlds;
    // the PC's shares reach the panel through "../panel" relative to that root.
    ASSERT_TRUE(::mkdtemp(&pattern[0]));
    root_ = pattern;
    MakePanel();
    MakePc();
    // With restarts not ending the process and virtual time, Boot's wait loop passes quickly and a
    // restart does not stop the test binary.
    sys::SetRestartEndsProgramForTests(false);
    clock::UseVirtualTime(true);
    ui::SetView(&view);
  }
  void TearDown() override {
    // Program state is reset before the world is reloaded, and the reload comes after the
    // environment variable is restored.
    Fresh();
    ui::SetView(nullptr);
    clock::UseVirtualTime(false);
    sys::SetRestartEndsProgramForTests(true);
    if (previousWorld_.empty())
      ::unsetenv("ZELNAME_WORLD");
    else
      ::setenv("ZELNAME_WORLD", previousWorld_.c_str(), 1);
    world::Load();
    fs::remove_all(root_);
  }

  // PANEL1: Windows XP on C: with the panel application on F:.
  void MakePanel() {
    fs::path w = root_ / "panel";
    HostWrite(w / "world.ini",
              "[Machine]\nComputerName=PANEL1\nPlatformId=2\nMajor=5\nMinor=1\nBuild=2600\n"
              "ProgramDir=c:\\RunOEM\\Seq\nCurrentDirectory=c:\\RunOEM\\Seq\n\n"
              "[Drives]\nc=drives/c\nd=drives/d\ne=drives/e\nf=drives/f\n\n[Shares]\n\n"
              "[Environment]\nTMP=c:\\temp\nTEMP=c:\\temp\nSystemRoot=c:\\windows\n"
              "WINDIR=c:\\windows\n\n[Registry]\nFile=registry.reg\n");
    // The panel's registry gives the application path as f:\\, where its oem folder with hmi.ver
    // and regie.ini is created below.
    HostWrite(w / "registry.reg",
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tervane\\MALDERO\\Brevant]\r\n"
              "\"AppPath\"=\"f:\\\\\"\r\n\"Version\"=\"06.02.15.00\"\r\n");
    for (const char* d : {"drives/c/temp", "drives/c/windows", "drives/c/RunOEM/Seq", "drives/d",
                          "drives/e", "drives/f/brevant", "drives/f/oem/hmi",
                          "drives/f/oem/language", "drives/f/oem/hmi/tolvra/data",
                          "drives/f/oem/hmi/tolvra/states", "log"})
      fs::create_directories(w / d);
    fs::path docs = w / "drives/c/Documents and Settings";
    // English and German start-up folders both exist; the first test expects zelname.exe in each.
    // The host name here and the path checked in that test are written with different byte
    // encodings for the same folder.
    for (const char* d : {"All Users/Desktop", "All Users/start menu/programs/startup",
                          "All Users/Startmen\xC3\xBC/Programme/autostart",
                          "Administrator/start menu/programs/startup"})
      fs::create_directories(docs / d);
    // These baseline files are what the stopped-transfer test expects unchanged after boot, and
    // what a full install changes (Task9 added, Version becomes 2.1.0).
    HostWrite(w / "drives/f/oem/regie.ini", "[TaskConfiguration]\r\nTask1=panmain.exe\r\n");
    HostWrite(w / "drives/f/oem/hmi/hmi.ver", "[GLOBAL]\r\nVersion=1.0.0\r\n");
  }
  // ENGPC: the engineering PC, whose program folder is the project folder
  // (the project holds its own zelname.exe); it reaches PANEL1's drives.
  void MakePc() {
    fs::path w = root_ / "pc";
    // The PC maps \\\\PANEL1\\c$ to f$ onto the panel's drive folders, so copies over these shares
    // land in the panel's world; \\\\NOPANEL has no entry and cannot resolve.
    HostWrite(w / "world.ini",
              "[Machine]\nComputerName=ENGPC\nPlatformId=2\nMajor=5\nMinor=1\nBuild=2600\n"
              "ProgramDir=d:\\Projects\\Sample\nCurrentDirectory=d:\\Projects\\Sample\n\n"
              "[Drives]\nc=drives/c\nd=drives/d\n\n[Shares]\n"
              "\\\\PANEL1\\c$=../panel/drives/c\n\\\\PANEL1\\d$=../panel/drives/d\n"
              "\\\\PANEL1\\e$=../panel/drives/e\n\\\\PANEL1\\f$=../panel/drives/f\n\n"
              "[Environment]\nTMP=c:\\temp\nTEMP=c:\\temp\nSystemRoot=c:\\windows\n\n"
              "[Registry]\nFile=registry.reg\n");
    HostWrite(w / "registry.reg", "REGEDIT4\r\n\r\n");
    for (const char* d : {"drives/c/temp", "drives/c/windows", "drives/d/Projects", "log"})
      fs::create_directories(w / d);
  }

  // A fresh program in the world of the given machine.
  void Enter(const char* machine) {
    // State is reset before loading the other machine, so nothing from the previous run carries
    // across worlds.
    Fresh();
    ASSERT_TRUE(world::Load((root_ / machine).string()));
    // Set after ResetState, which would otherwise clear it; PanelLog reads this same path.
    State().LogFile = "c:\\temp\\zelname.log";
  }
  void Fresh() {
    ResetProgressDialog();
    ResetInstaller();
    Jobs() = CopyJobState();
    ResetState();
  }

  void WriteProject(bool ownJobFile) {
    for (const auto& f : test::SampleProjectFiles())
      if (ownJobFile || f.first != "hmi_inst.ini") WriteFile(kProject + f.first, f.second);
    WriteFile(kLanguageFile, "[GLOBAL]\r\nText987=Project transfer\r\n");
  }
  std::map<std::string, std::string> ProjectFiles() {
    std::map<std::string, std::string> out;
    for (const std::string& f : test::Tree(kProject))
      if (f.back() != '\\' && f != "transfer.ver") out[f] = ReadFile(kProject + f);
    return out;
  }

  // The transfer as the engineering tool starts it; ends when Main returns
  // or, with listed screens, when the user presses CmdEnd.
  void Transfer(const std::string& panel = "\\\\PANEL1") {
    try {
      // Fields are separated by '|': the command, 0, the panel, the language file and 1.
      Main("TransferProject|0|" + panel + "|" + kLanguageFile + "|1");
      // If the dialog is still loaded after Main returns, pressing CmdEnd must throw ProgramEnd;
      // getting past the click means it did not.
      if (ProgressDialog().Loaded()) {
        EXPECT_TRUE(ProgressDialog().GetBool("CmdEnd", "Visible"));
        ui::ClickButton(ProgressDialog(), "CmdEnd");
        ADD_FAILURE() << "CmdEnd did not end the program";
      }
    } catch (const ProgramEnd&) {
    }
  }

  // The panel's next start: ZelName from its boot sequence, until it ends.
  void Boot() {
    Enter("panel");
    ASSERT_TRUE(world::Boot());
    try {
      Main("");
      // 60000 steps of 10 ms give the panel run 600 s of virtual time to throw ProgramEnd before
      // the test fails.
      for (int i = 0; i < 60000; ++i) {
        ui::DoEvents();
        clock::SleepMs(10);
      }
      ADD_FAILURE() << "the panel run did not end";
    } catch (const ProgramEnd&) {
    }
  }
  std::string PanelLog() { return ReadFile("c:\\temp\\zelname.log"); }

  fs::path root_;
  std::string previousWorld_;
  test::ScriptedView view;
};

TEST_F(JourneyTest, ProjectGoesFromThePcToThePanelAndIsInstalledAtItsNextBoot) {
  Enter("pc");
  WriteProject(true);
  std::map<std::string, std::string> before = ProjectFiles();

  Transfer();
  // A clean transfer shows no message box; a failed copy would show one.
  EXPECT_TRUE(view.boxes.empty()) << ::testing::PrintToString(view.boxes);
  EXPECT_EQ(ProgressDialog().Get("txtLabel22", "Text"), "PANEL1");
  EXPECT_EQ(ProgressDialog().ListItems(),
            std::vector<std::string>{"Softkey12 \"Palette\" is not supported in Ferrovan"});
  EXPECT_EQ(ProjectFiles(), before);

  // What the panel holds now, seen over its shares.
  const std::string staging = "\\\\PANEL1\\d$\\VELMORA\\";
  EXPECT_EQ(ReadIni("GLOBAL", "Typ", "", staging + "hmi_inst.ini"), "PROJECT");
  EXPECT_EQ(ReadIni("GLOBAL", "KeepOEMFiles", "", staging + "hmi_inst.ini"), "1");
  EXPECT_EQ(ReadIni("GLOBAL", "OnlyAddOnJobs", "", staging + "hmi_inst.ini"), "0");
  EXPECT_EQ(ReadFile(staging + "oem\\hmi\\hmi.ver"), ReadFile(std::string(kProject) + "hmi.ver"));
  EXPECT_TRUE(files::FileExists(staging + "oem\\conn_2\\hmi\\logo2.bmp"));
  EXPECT_TRUE(files::FileExists(staging + "Install\\addon1\\addon1.bat"));
  const std::string docs = "\\\\PANEL1\\c$\\Documents and Settings\\";
  EXPECT_EQ(ReadFile("\\\\PANEL1\\c$\\RunOEM\\Seq\\zelname.exe"), "MZ zelname of the project");
  EXPECT_EQ(ReadFile(docs + "All Users\\Desktop\\VELMORA Setup.lnk"), "link");
  EXPECT_TRUE(files::FileExists(docs + "All Users\\start menu\\programs\\startup\\zelname.exe"));
  EXPECT_TRUE(
      files::FileExists(docs + "All Users\\Startmen\xFC\\Programme\\autostart\\zelname.exe"));

  Boot();
  std::string log = PanelLog();
  EXPECT_NE(log.find("Start installation of VELMORA projekt"), std::string::npos) << log;
  EXPECT_NE(log.find("Init() <<<<< (lblError.Visible=false)"), std::string::npos) << log;
  EXPECT_NE(log.find("addon1.bat PROJECT"), std::string::npos) << log;
  EXPECT_EQ(ReadIni("GLOBAL", "Version", "", "f:\\oem\\hmi\\hmi.ver"), "2.1.0");
  EXPECT_EQ(ReadIni("TaskConfiguration", "Task9", "", "f:\\oem\\regie.ini"), "project.exe");
  EXPECT_EQ(ReadIni("HSoftkeyTexts", "HSK6", "", "f:\\oem\\language\\re_gr.ini"), "Sechs");
  // list.ini carries the content of the project's list.tmp: the working copy replaced the plain
  // .ini.
  EXPECT_EQ(ReadFile("f:\\oem\\hmi\\list.ini"), "[LIST]\r\nFrom=tmp\r\n");
  EXPECT_TRUE(files::FileExists("f:\\oem\\conn_2\\hmi\\logo2.bmp"));
  EXPECT_TRUE(files::FileExists("f:\\oem\\conn_5\\hmi\\NSBMP\\c5.bmp"));
  EXPECT_FALSE(files::PathExists("d:\\VELMORA"));
  EXPECT_TRUE(files::FileExists("c:\\RunOEM\\Seq\\zelname.exe"));
}

// A transfer stopped by the user or after a copy error leaves no job; the
// panel then installs nothing.
TEST_F(JourneyTest, StoppedTransfersLeaveNoJobAndThePanelInstallsNothing) {
  struct Case {
    const char* name;
    bool cancel;
  };
  for (const Case& c : {Case{"cancelled", true}, Case{"quit after a copy error", false}}) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds both worlds, because the previous case's transfer and boot changed them.
    fs::remove_all(root_);
    MakePanel();
    MakePc();
    // Without the Desktop folder, the copy of the setup link fails and produces the copy error;
    // the single box is the quit question, answered Yes.
    if (!c.cancel) fs::remove_all(root_ / "panel/drives/c/Documents and Settings/All Users/Desktop");
    Enter("pc");
    WriteProject(false);
    view.boxes.clear();
    // In the cancel case, the quit is confirmed through QuestionDlgSmall instead, so no message
    // box is shown.
    view.boxAnswer = ui::kIdYes;  // "Do you want to quit?"
    if (c.cancel) {
      view.ClickWhenShown("CopyDlg", "cmdCancel");
      view.ClickWhenShown("QuestionDlgSmall", "Yes");
    }
    Transfer();
    EXPECT_TRUE(view.AllClicked());
    EXPECT_EQ(view.boxes.size(), c.cancel ? 0u : 1u);
    EXPECT_FALSE(files::PathExists("\\\\PANEL1\\d$\\VELMORA\\hmi_inst.ini"));

    Boot();
    // The unchanged hmi.ver and regie.ini below show the boot installed nothing.
    EXPECT_NE(PanelLog().find("Init() <<<<< (no install job found)"), std::string::npos);
    EXPECT_EQ(ReadIni("GLOBAL", "Version", "", "f:\\oem\\hmi\\hmi.ver"), "1.0.0");
    EXPECT_EQ(ReadFile("f:\\oem\\regie.ini"), "[TaskConfiguration]\r\nTask1=panmain.exe\r\n");
  }
}

TEST_F(JourneyTest, PanelThatDoesNotResolveIsReportedAndNothingIsLost) {
  Enter("pc");
  WriteProject(true);
  std::map<std::string, std::string> before = ProjectFiles();
  // Each failed copy shows a box; answering No keeps the transfer going, so every entry is tried.
  view.boxAnswer = ui::kIdNo;  // go on after each failed copy
  Transfer("\\\\NOPANEL");
  size_t reports = 0;
  for (const std::string& b : view.boxes)
    reports += b.rfind("CopyDlg.TransferProjectEx|", 0) == 0;
  EXPECT_GE(reports, 10u);
  EXPECT_EQ(ProjectFiles(), before);
  // The engineering PC's own drives got nothing but the transfer time.
  EXPECT_EQ(test::Tree("c:\\"), (std::set<std::string>{"temp\\", "temp\\zelname.log", "tools\\",
                                                       "tools\\english.txt", "windows\\"}));
  // Checked on the host, because the unresolved panel name cannot be used to look at the panel's
  // drive.
  EXPECT_FALSE(fs::exists(root_ / "panel/drives/d/VELMORA"));
}

}  // namespace
}  // namespace zel
