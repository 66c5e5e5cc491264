// Dialog forms take scripted answers (ZELNAME_ANSWERS) in the Linux view: a
// line whose text is part of a shown form's caption clicks the button it
// names, once, and is recorded in the world's dialogs.log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/posix/terminal_view.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::ui::posix {
namespace {

class DialogAnswers : public ::testing::Test {
 protected:
  // The view is no terminal, gathers all its output in out, never gets a typed line and sees a
  // clock fixed at 0; of the two buttons, only cmdStart's click hides the form.
  void SetUp() override {
    TerminalIo io;
    io.terminal = false;
    io.write = [this](const std::string& s) { out += s; };
    io.readLine = [](std::string&) { return false; };
    io.nowMs = [] { return uint64_t(0); };
    io.columns = [] { return 80; };
    view = std::make_unique<TerminalView>(io);
    dialog.AddFormProps({{"Caption", "Start VELMORA Installation?"}});
    dialog.Add("cmdStart", "CommandButton", {{"Caption", "&Start installation"}}).Click = [this] {
      ++starts;
      dialog.Hide();
    };
    dialog.Add("cmdDelete", "CommandButton", {{"Caption", "&Stop installation"}}).Click = [this] {
      ++stops;
    };
  }
  void TearDown() override { ::unsetenv("ZELNAME_ANSWERS"); }

  test::TestMachine machine;
  std::string out;
  std::unique_ptr<TerminalView> view;
  Form dialog{"QuestionDlgInstall"};
  int starts = 0, stops = 0;
};

// Lines are split at | and read as text=button. The first line's text is in no caption; the
// second's is part of this one and names the button by its caption without the & marker. The click
// hides the form, so the second Pump finds nothing to answer.
TEST_F(DialogAnswers, LineForTheCaptionClicksItsButtonOnce) {
  ::setenv("ZELNAME_ANSWERS", "restart the comuter=Yes|VELMORA Installation?=Start installation", 1);
  dialog.Show();
  view->Pump();
  view->Pump();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 0);
  EXPECT_NE(test::WorldLog("dialogs.log")
                .find("Form [Start VELMORA Installation?] -> Start installation (scripted)"),
            std::string::npos);
}

// Here the button is named by its control name; cmdDelete leaves the form shown, so the second
// Pump must not click it again.
TEST_F(DialogAnswers, ButtonThatStaysShownIsNotClickedAgain) {
  ::setenv("ZELNAME_ANSWERS", "Installation?=cmdDelete", 1);
  dialog.Show();
  view->Pump();
  view->Pump();
  EXPECT_EQ(stops, 1);
  // Shown again, it is answered again.
  dialog.Hide();
  view->Pump();
  dialog.Show();
  view->Pump();
  EXPECT_EQ(stops, 2);
}

// "Installation?" matches the caption, but the form has no Yes button, and "Other dialog" matches
// no caption, so nothing is clicked, printed or logged.
TEST_F(DialogAnswers, LinesWithoutTheFormsButtonOrCaptionLeaveItAlone) {
  ::setenv("ZELNAME_ANSWERS", "Installation?=Yes|Other dialog=Start installation", 1);
  dialog.Show();
  view->Pump();
  EXPECT_EQ(starts + stops, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(test::WorldLog("dialogs.log"), "");
}

}  // namespace
}  // namespace zel::ui::posix
