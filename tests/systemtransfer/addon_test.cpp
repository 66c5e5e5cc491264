// The add-on package choice: the grid from the delivery's packages, the
// marks and keys, the answer in the staged install.ini, the screen scaling
// on the panel and the PLC watch there.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "platform/files.h"
#include "platform/scripthost.h"
#include "project/copy_dlg.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "systemtransfer/addon.h"
#include "systemtransfer/transfer_system.h"
#include "tests/project/project_fixture.h"
#include "tests/support/fixture_component.h"

#ifndef _WIN32
#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

// e:\d$ and e:\F$ stand for the panel's d: and f: as reached from another machine; the on-panel
// test uses d: and f: directly, and kChoice is where the form writes its answer.
const char kRt[] = "d:\\RT\\";
const char kStaging[] = "e:\\d$\\VELMORA\\";
const char kChoice[] = "e:\\d$\\VELMORA\\install\\install.ini";

using test::Component;

// Answers the form once it is shown (and modal): the script's actions on it.
class AddonView : public test::ScriptedView {
 public:
  // Set before ShowTab; Pump runs it on the first pump where the Addon form is visible, clearing
  // it first so pumps made during the script do not run it twice.
  std::function<void(Addon&)> script;
  std::vector<std::string> gridRows;  // the grid when the script ran
  int width = 1024, height = 768;
  // The screen size that FormResolution scales against.
  int ScreenWidth() override { return width; }
  int ScreenHeight() override { return height; }
  void Pump() override {
    test::ScriptedView::Pump();
    // One script per pump: the loop returns once it has run.
    for (ui::Form* f : ui::LoadedForms()) {
      if (f->Name() != "Addon" || !f->Visible() || !script) continue;
      gridRows = f->Find("Grid1")->items;
      auto run = std::move(script);
      script = nullptr;
      run(static_cast<Addon&>(*f));
      return;
    }
  }
};

class AddonTest : public ::testing::Test {
 protected:
  // Six packages cover the grid's cases, each a .bat with an optional ini; hmi-addon-setup has no
  // .bat, is not listed as a row and so gets no key.
  void SetUp() override {
    ResetState();
    Jobs() = CopyJobState();
    State().LogFile = "e:\\temp\\zelname.log";
    // The _gr language file makes the form read the Base_gr and Description_gr keys.
    State().LanguageFile = "c:\\lang\\text_gr.ini";
    State().Interactive = true;
    clock::UseVirtualTime(true);
    ui::SetView(&view);
    // Gamma is passed no ini, so only its .bat is written.
    auto pkg = [&](const std::string& name, const std::string& ini) {
      machine.WriteFile(kRt + std::string("Install\\") + name + "\\" + name + ".bat", "exit 0\r\n");
      if (!ini.empty()) machine.WriteFile(kRt + std::string("Install\\") + name + "\\" + name + ".ini", ini);
    };
    // Installed: its base is a versioned file on the panel.
    pkg("Alpha", "[Global]\r\nName=Alpha viewer\r\nVersion=2.0\r\nBase_gr=Basis\r\nBase_uk=Base\r\n"
                 "PathKRT7=F:\\oem\\alpha.dll\r\nBasePath=F:\\oem\\base.dll\r\nDescription_gr=Betrachter\r\n");
    // Only on the panel itself.
    pkg("Beta", "[Global]\r\nName=Beta\r\nBase_gr=LR\r\nBasePath=LR-Update\r\n");
    // No description of its own: installable, empty texts.
    pkg("Gamma", "");
    // Its base file has no version.
    pkg("Delta", "[Global]\r\nName=Delta\r\nBase_gr=Basis\r\nBasePath=F:\\oem\\plain.txt\r\n");
    // Its base software is not on the panel at all.
    pkg("Epsilon", "[Global]\r\nName=Epsilon\r\nBase_gr=Basis\r\nBasePath=F:\\oem\\missing.dll\r\n");
    // Without a base: always installable.
    pkg("Zeta", "[Global]\r\nName=Zeta\r\n");
    machine.WriteFile(kRt + std::string("Install\\hmi-addon-setup\\x.txt"), "tool");
    // Component gives "" in builds without fixtures, leaving these files empty; the tests that
    // read versions then skip or check less.
    machine.WriteFile("e:\\F$\\oem\\alpha.dll", Component("v6_1_0_12.dll"));
    machine.WriteFile("e:\\F$\\oem\\base.dll", Component("v5_1_2600_0.dll"));
    machine.WriteFile("e:\\F$\\oem\\plain.txt", "no version");
    machine.WriteFile(std::string(kStaging) + "install\\.keep", "");
  }
  void TearDown() override {
    ResetProgressDialog();
    ui::SetView(nullptr);
    clock::UseVirtualTime(false);
    ResetState();
  }
  std::string Choice(const std::string& key) { return ReadIni("Package", key, "<none>", kChoice); }
  // Row 0 is the header, so the search starts at 1; if names repeat, the last match stays
  // selected.
  static void SelectRow(Addon& form, const std::string& name) {
    for (int r = 1; r < form.Rows(); ++r)
      if (form.Cell(r, 1) == name) form.SetNumber("Grid1", "Row", r);
  }

  test::TestMachine machine;
  AddonView view;
};

TEST_F(AddonTest, GridShowsThePackagesAndWhichCanBeInstalled) {
  if (Component("v6_1_0_12.dll").empty()) GTEST_SKIP() << "no component fixtures in this build";
  Addon form;
  view.script = [](Addon& f) { f.CmdOkClick(); };
  form.ShowTab(kRt, kStaging);
  using V = std::vector<std::string>;
  // mark, name, version on the panel, version of the delivery, base, description
  EXPECT_EQ(view.gridRows,
            (V{"\tSofware\tVersion KRT\tVersion UPDATE\tBase\tDescription",
               "\tAlpha viewer\t6.1.0.12\t2.0\tBasis\tBetrachter",
               "-----\tBeta\t--\t\tLR\t",
               "-----\tDelta\t--\t\tBasis\t",
               "-----\tEpsilon\t--\t\tBasis\t",
               "\t\t--\t\t\t",
               "\tZeta\t--\t\t\t"}));
  // The timer stays off here, unlike the on-panel run.
  EXPECT_EQ(form.Get("", "Caption"), "Installation of addon packages");
  EXPECT_EQ(form.Get("Grid1", "ColWidth5"), "2900");
  EXPECT_FALSE(form.GetBool("", "ControlBox"));
  EXPECT_FALSE(form.GetBool("Timer1", "Enabled"));
  // Nothing marked: every package is left out; the tool's folder has no key.
  for (const char* p : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"}) EXPECT_EQ(Choice(p), "0") << p;
  EXPECT_EQ(Choice("hmi-addon-setup"), "<none>");
}

// Trace: Alpha X; Zeta X by key 12, then Image1 takes it off and on again; Beta stays blocked. F5
// clears every mark, Beta and Zeta are marked, and F4 confirms, so Alpha ends 0 and Beta and Zeta
// 1.
TEST_F(AddonTest, MarksToggleDeselectAndOk) {
  Addon form;
  view.script = [](Addon& f) {
    SelectRow(f, "Alpha viewer");
    f.Find("Grid1")->DblClick();  // X
    SelectRow(f, "Zeta");
    int key = 12;
    f.GridKeyDown(key, 0);  // X
    f.Find("Image1")->Click();  // and off again
    f.Find("Image1")->Click();  // X
    SelectRow(f, "Beta");
    f.Find("Grid1")->DblClick();  // blocked: stays
    EXPECT_EQ(f.Cell(2, 0), kMarkBlocked);
    // Deselect all empties the blocked marks too; Beta can then be chosen.
    int f5 = 116;
    f.GridKeyDown(f5, 1);
    SelectRow(f, "Beta");
    f.Find("Grid1")->DblClick();
    SelectRow(f, "Zeta");
    f.Find("Grid1")->DblClick();
    int f4 = 115;
    f.GridKeyDown(f4, 1);  // OK
  };
  form.ShowTab(kRt, kStaging);
  // Confirming unloads the form.
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(Choice("Alpha"), "0");
  EXPECT_EQ(Choice("Beta"), "1");
  EXPECT_EQ(Choice("Zeta"), "1");
  EXPECT_EQ(Choice("Gamma"), "0");
}

TEST_F(AddonTest, CancelEndsTheProgramAndWritesNothing) {
  // Both ways out, the CmdCancel button and F6, are tried after a mark is set; each throws
  // ProgramEnd and no install.ini appears.
  for (bool key : {false, true}) {
    Addon form;
    view.script = [key](Addon& f) {
      f.Find("Grid1")->DblClick();
      if (key) {
        int f6 = 117;
        f.GridKeyDown(f6, 1);
      } else {
        ui::ClickButton(f, "CmdCancel");
      }
    };
    EXPECT_THROW(form.ShowTab(kRt, kStaging), ProgramEnd);
    EXPECT_FALSE(machine.Exists(kChoice));
  }
}

TEST_F(AddonTest, NoPackageNoForm) {
  // Only the tool's folder remains under Install, so there are no package rows and ShowTab returns
  // without showing the form or writing a choice.
  script::DeleteFolderForce(std::string(kRt) + "Install");
  machine.WriteFile(kRt + std::string("Install\\hmi-addon-setup\\x.txt"), "tool");
  Addon form;
  form.ShowTab(kRt, kStaging);
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(view.Saw("show Addon"));
  EXPECT_FALSE(machine.Exists(kChoice));
}

TEST_F(AddonTest, OnThePanelItselfPathsAreLocalAndTheFormIsScaled) {
  State().Interactive = false;
  State().LanguageFile.clear();  // "uk"
  machine.WriteFile("f:\\oem\\base.dll", Component("v5_1_2600_0.dll"));
  machine.WriteFile("d:\\VELMORA\\install\\.keep", "");
  view.width = 1600;
  view.height = 1200;
  Addon form;
  std::string beta, alpha, timer, left, width, font;
  view.script = [&](Addon& f) {
    alpha = f.Cell(1, 0) + "|" + f.Cell(1, 4);
    beta = f.Cell(2, 0);
    timer = f.Get("Timer1", "Enabled");
    left = f.Get("cmdOK", "Left");
    width = f.Get("Grid1", "ColWidth1");
    font = f.Get("cmdOK", "FontSize");
    f.CmdOkClick();
  };
  form.ShowTab(kRt, "d:\\VELMORA\\");
  if (!Component("v5_1_2600_0.dll").empty()) {
    EXPECT_EQ(alpha, "|Base");
  }
  EXPECT_EQ(beta, "");  // the local update may install it
  EXPECT_EQ(timer, "True");
  // Left 21600, ColWidth1 3600 and font 20 follow the 1600 width; the resolution test has Left
  // 16200 and font 15 at width 1200, both in the ratio 1600/1200.
  EXPECT_EQ(left, "21600");
  EXPECT_EQ(width, "3600");
  EXPECT_EQ(font, "20");
  EXPECT_EQ(form.Get("", "Top"), "3100");
  EXPECT_EQ(ReadIni("Package", "Alpha", "<none>", "d:\\VELMORA\\install\\install.ini"), "0");
}

// At 800x600 nothing moves (Top 1920); at 1200x1200 Top follows the height, 1920 times 1200/600 =
// 3840, while Left and the font follow the width, and the timer's interval is not scaled.
TEST(AddonResolution, ScalesControlsButNotTimersNorAtTheDesignSize) {
  AddonView view;
  ui::SetView(&view);
  {
    view.width = 800;
    view.height = 600;
    Addon form;
    FormResolution(form);
    EXPECT_EQ(form.Get("cmdOK", "Top"), "1920");
    view.width = 1200;
    view.height = 1200;
    FormResolution(form);
    EXPECT_EQ(form.Get("cmdOK", "Left"), "16200");
    EXPECT_EQ(form.Get("cmdOK", "Top"), "3840");
    EXPECT_EQ(form.Get("cmdOK", "Height"), "1470");
    EXPECT_EQ(form.Get("cmdOK", "FontSize"), "15");
    EXPECT_EQ(form.Get("Timer1", "Interval"), "1000");
  }
  ui::SetView(nullptr);
}

TEST(AddonLanguage, CodeFromTheLanguageFile) {
  EXPECT_EQ(AddonLanguageCode(""), "uk");
  EXPECT_EQ(AddonLanguageCode("c:\\lang\\text_gr.ini"), "gr");
  EXPECT_EQ(AddonLanguageCode("c:\\Tools\\english.txt"), "sh");
}

#ifndef _WIN32
// The PLC watch reads the machine state through the world's data object.
TEST_F(AddonTest, PlcWatchEndsTheProgramWhenTheMachineLeavesItsState) {
  // The state is read from plc.ini in the world folder, under [ReadData].
  State().Interactive = false;
  const std::string plc = world::Folder() + "/plc.ini";
  auto values = [&](const std::string& text) { std::ofstream(plc) << "[ReadData]\n" << text; };
  Addon form;
  form.Load();
  // Trace: c19 at 5 with c5 at 29 passes, c19 at 0 passes, and a missing file reads as 0 and
  // passes; c19 at 5 with c5 at 30, or with c5 absent, ends the program.
  values("/plc/datablock/word[c19,>128]=5\n/plc/datablock/word[c5,>84]=29\n");
  EXPECT_NO_THROW(form.WatchPlc());
  values("/plc/datablock/word[c19,>128]=0\n");
  EXPECT_NO_THROW(form.WatchPlc());
  std::remove(plc.c_str());
  EXPECT_NO_THROW(form.WatchPlc());  // no data object: counts as 0
  values("/plc/datablock/word[c19,>128]=5\n/plc/datablock/word[c5,>84]=30\n");
  EXPECT_THROW(form.WatchPlc(), ProgramEnd);
  values("/plc/datablock/word[c19,>128]=5\n");
  EXPECT_THROW(form.WatchPlc(), ProgramEnd);
}
#endif

// The choice inside a transfer: Addon=1 in the delivery shows the form.
class AddonTransferTest : public AddonTest {};

// Addon=1 in the delivery's install.ini makes TransferSystemEx show the form during the Q6
// transfer; with only Zeta marked, only Zeta's package is staged, beside hmi_inst.ini.
TEST_F(AddonTransferTest, OnlyChosenPackagesAreStagedAndCancelLeavesTheSkeleton) {
  machine.WriteFile(std::string(kRt) + "install\\install.ini", "[GLOBAL]\r\nAddon=1\r\n");
  machine.WriteFile(std::string(kRt) + "TransferSystem.ini", "[GLOBAL]\r\nProjectPath=\r\n");
  machine.WriteFile(std::string(kRt) + "zelname.exe", "zel");
  // The least of a Q6 runtime that the transfer's check lets through.
  for (const char* f : {"oem\\panmain.exe", "oem\\keys.ini", "oem\\zel.q6", "oem\\regie.q6", "oem\\plcmpi.reg",
                        "oem\\netnames.q6", "brevant\\brevant.cfg"})
    machine.WriteFile(std::string(kRt) + f, f);
  machine.WriteFile("e:\\c$\\RunOEM\\Seq\\.keep", "");
  CopyDlg& dialog = ProgressDialog();
  dialog.Show();

  view.script = [](Addon& f) {
    SelectRow(f, "Zeta");
    f.Find("Grid1")->DblClick();
    f.CmdOkClick();
  };
  int32_t type = kTypeQ6;
  EXPECT_EQ(TransferSystemEx(dialog, kRt, "e:\\d$", type, false, ""), kJobOk);
  EXPECT_TRUE(machine.Exists(std::string(kStaging) + "Install\\Zeta\\Zeta.bat"));
  EXPECT_FALSE(machine.Exists(std::string(kStaging) + "Install\\Alpha\\Alpha.bat"));
  EXPECT_TRUE(machine.Exists(std::string(kStaging) + "hmi_inst.ini"));
  // The view records the progress dialog being made topmost during the run.
  EXPECT_TRUE(view.Saw("topmost CopyDlg"));

  view.script = [](Addon& f) { ui::ClickButton(f, "CmdCancel"); };
  // Job state is reset so the second transfer starts from a fresh CopyJobState.
  Jobs() = CopyJobState();
  // The cancelled run leaves no hmi_inst.ini, though the first run wrote one, while the staged
  // folder skeleton, ico640 and an empty diagbmp, stays.
  EXPECT_THROW(TransferSystemEx(dialog, kRt, "e:\\d$", type, false, ""), ProgramEnd);
  EXPECT_FALSE(machine.Exists(std::string(kStaging) + "hmi_inst.ini"));
  EXPECT_TRUE(files::FolderExists(std::string(kStaging) + "oem\\hmi\\ico\\ico640"));
  std::vector<files::Entry> entries;
  files::ListFolder(std::string(kStaging) + "oem\\hmi\\diagbmp", entries);
  EXPECT_TRUE(entries.empty());
}

}  // namespace
}  // namespace zel
