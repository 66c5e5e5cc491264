// The configuration-side modes "TransferProject|" and "UpdateProject|" as
// Main runs them: the question, the progress dialog and the end.
#include <gtest/gtest.h>

#include <string>

#include "panel/ermzeldir.h"
#include "project/copy_dlg.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "main/main.h"
#include "tests/project/project_fixture.h"

namespace zel {
namespace {

class MainModesTest : public test::ProjectTest {
 protected:
  void TearDown() override {
    ResetInstaller();
    ProjectTest::TearDown();
  }
  std::string Log() { return machine.ReadFile("e:\\temp\\zelname.log"); }
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  std::string Keep() { return Ini("d:\\proj\\prefs.ini", "GLOBAL", "KeepOEMFiles"); }
  // The update's runtime is the program's folder: the few files it needs.
  void RuntimeInProgramFolder() {
    const std::string r = WithBackslash(files::ProgramDir());
    for (const char* f : {"zelname.exe", "oem\\hmi\\hmi.ver", "oem\\hmi\\hmi.mdi", "oem\\hmi\\prefs.ini"})
      if (!machine.Exists(r + f)) machine.WriteFile(r + f, "[GLOBAL]\r\n");
  }
};

TEST_F(MainModesTest, UpdateAsksOncePerProjectAndKeepsTheAnswer) {
  struct Case {
    const char* name;
    const char* prefs;   // nullptr: no prefs.ini
    const char* button;  // nullptr: no question expected
    const char* keep;    // KeepOEMFiles afterwards
    bool goesOn;         // the progress dialog comes
  };
  const Case cases[] = {
      {"yes", nullptr, "Command1", "1", true},
      {"no", "[GLOBAL]\r\nKeepOEMFiles=\r\n", "Command2", "0", true},
      {"cancel", "[GLOBAL]\r\nOther=1\r\n", "Command3", "<none>", false},
      {"already set", "[GLOBAL]\r\nKeepOEMFiles=0\r\n", nullptr, "0", true},
  };
  RuntimeInProgramFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files::DeleteFile("d:\\proj\\prefs.ini");
    files::DeleteFile("e:\\temp\\zelname.log");
    // A project: its hmi.ver is the sign the update looks for.
    machine.WriteFile("d:\\proj\\hmi.ver", "[GLOBAL]\r\nVersion=06.03.00\r\n");
    if (c.prefs) machine.WriteFile("d:\\proj\\prefs.ini", c.prefs);
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    ResetProgressDialog();
    // A new program start: the last run's dialog asked its run to stop.
    Jobs() = CopyJobState();
    view.calls.clear();
    if (c.button) view.ClickWhenShown("QuestionDlg", c.button);

    Main("UpdateProject|55|d:\\proj|e:\\none.txt|L");

    EXPECT_TRUE(view.AllClicked());
    EXPECT_EQ(Keep(), c.keep);
    EXPECT_EQ(view.Saw("show QuestionDlg"), c.button != nullptr);
    if (c.button) {
      // Embedded into the tool's window, then shown; unloaded after the answer.
      EXPECT_LT(view.Index("resize 55 428x163"), view.Index("parent QuestionDlg 55"));
      EXPECT_LT(view.Index("parent QuestionDlg 55"), view.Index("show QuestionDlg"));
      EXPECT_TRUE(view.Saw("unload QuestionDlg"));
    }
    EXPECT_EQ(view.Saw("show CopyDlg"), c.goesOn);
    EXPECT_EQ(LogHas("ZELNAME END (UpdateProject result=0"), c.goesOn) << Log();
    // The question is counted in the end line.
    if (c.goesOn) {
      EXPECT_TRUE(LogHas(std::string(c.button ? "1" : "0") + " question(s) shown)")) << Log();
    }
    if (c.goesOn) {
      EXPECT_TRUE(view.Saw("parent CopyDlg 55"));
      EXPECT_FALSE(ProgressDialog().Loaded());
    }
    EXPECT_TRUE(State().UseProjectLanguages);
  }
}

#ifndef _WIN32
// The test machine's program folder (c:\RunOEM\Seq) is the project; the
// destination e: makes e:\d$ the share.
TEST_F(MainModesTest, TransferShowsTheDialogAndKeepsItOnlyForListedScreens) {
  const std::string project = "c:\\RunOEM\\Seq\\";
  machine.WriteFile("e:\\c$\\.keep", "");
  machine.WriteFile("e:\\d$\\.keep", "");
  machine.WriteFile("e:\\e$\\winnt.40\\profiles\\All Users\\Desktop\\.keep", "");
  machine.WriteFile("e:\\e$\\winnt.40\\profiles\\All Users\\start menu\\programs\\startup\\.keep",
                    "");
  WriteProject(project);

  Main("TransferProject|0|e:|e:\\none.txt|1");
  EXPECT_TRUE(LogHas("ZELNAME START (CmdLine:'TransferProject|0|e:|e:\\none.txt|1')"));
  EXPECT_EQ(Ini("e:\\d$\\VELMORA\\hmi_inst.ini", "GLOBAL", "KeepOEMFiles"), "1");
  EXPECT_LT(view.Index("topmost CopyDlg"), view.Index("show CopyDlg"));
  CopyDlg& dialog = ProgressDialog();
  EXPECT_TRUE(State().Interactive);
  EXPECT_TRUE(dialog.GetBool("PicProject", "Visible"));
  EXPECT_FALSE(dialog.GetBool("PicRT", "Visible"));
  // A listed screen keeps the dialog open for the user; CmdEnd ends it.
  EXPECT_TRUE(dialog.Loaded());
  EXPECT_TRUE(dialog.Visible());
  EXPECT_TRUE(dialog.GetBool("CmdEnd", "Visible"));
  EXPECT_THROW(ui::ClickButton(dialog, "CmdEnd"), ProgramEnd);

  // Without screens to list, the dialog goes when the transfer is done.
  ResetProgressDialog();
  ResetState();
  State().LogFile = "e:\\temp\\zelname.log";
  machine.WriteFile(project + "hmi.mdi", "X\"None\"\r\n");
  view.calls.clear();
  Main("TransferProject|99|e:|e:\\none.txt");
  EXPECT_TRUE(view.Saw("resize 99 341x214"));
  EXPECT_TRUE(view.Saw("caption 99 Project transfer"));
  EXPECT_FALSE(view.Saw("topmost CopyDlg"));
  EXPECT_FALSE(ProgressDialog().Loaded());
  // KeepOEMFiles missing on the command line: written empty (a blank).
  EXPECT_EQ(machine.ReadFile("e:\\d$\\VELMORA\\hmi_inst.ini"),
            "[GLOBAL]\r\nReboot=0\r\nProjectKey=kept\r\nTyp=PROJECT\r\nKeepOEMFiles= \r\n"
            "OnlyAddOnJobs=0\r\nManifestWritten=1\r\n");
}
#endif

}  // namespace
}  // namespace zel
