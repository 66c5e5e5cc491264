/*
 * Checks MessageBox in the posix layer. With no ZELNAME_ANSWERS it returns the box's default
 * button; with the variable naming a file of text=button lines, it takes the answer from a line
 * whose text is found, without case, in the title or prompt. The fixture saves and clears the
 * variable before each test and restores it after, and Answers writes the file into the world
 * folder and points the variable at it. Each box is logged to dialogs.log.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/forms.h"
#include "platform/posix/world.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::ui {
namespace {

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* a = std::getenv("ZELNAME_ANSWERS");
    saved_ = a ? a : "";
    had_ = a != nullptr;
    ::unsetenv("ZELNAME_ANSWERS");
  }
  void TearDown() override {
    if (had_)
      ::setenv("ZELNAME_ANSWERS", saved_.c_str(), 1);
    else
      ::unsetenv("ZELNAME_ANSWERS");
  }
  void Answers(const std::string& lines) {
    std::string file = world::Folder() + "/answers.txt";
    test::WriteHost(file, lines);
    ::setenv("ZELNAME_ANSWERS", file.c_str(), 1);
  }
  test::TestMachine machine;
  std::string saved_;
  bool had_ = false;
};

const char kRestart[] =
    "You must shut down and restart your computer before the new settings will take effect.\r\n\r\n"
    "Do you want to restart the comuter now?";

// The default is the first button unless kDefaultButton2 picks the second.
TEST_F(MessageBoxes, WithoutScriptTheDefaultButtonAnswers) {
  EXPECT_EQ(MessageBox("x", kOkOnly, "t"), kIdOk);
  EXPECT_EQ(MessageBox("x", kYesNo | kExclamation, "t"), kIdYes);
  EXPECT_EQ(MessageBox("x", kYesNo | kDefaultButton2, "t"), kIdNo);
  EXPECT_EQ(MessageBox("x", kAbortRetryIgnore, "t"), kIdAbort);
  EXPECT_EQ(MessageBox("x", kRetryCancel | kDefaultButton2, "t"), kIdCancel);
}

TEST_F(MessageBoxes, ScriptedAnswersMatchTitleOrPromptWithoutCase) {
  Answers(
      "; answers of the test\n"
      "restart THE comuter=No\n"
      "VELMORA Project=Cancel\n"
      "retry=Ignore\n"
      "=OK\n");
  EXPECT_EQ(MessageBox(kRestart, kYesNo | kExclamation, "VELMORA RT Installation"), kIdNo);
  EXPECT_EQ(MessageBox("Quit?", kYesNoCancel, "velmora project"), kIdCancel);
  EXPECT_EQ(MessageBox("Copy failed", kAbortRetryIgnore, "Retry"), kIdIgnore);
  // An empty text matches every box, but earlier lines win over it, as the "Quit?" box shows.
  EXPECT_EQ(MessageBox("anything", kOkCancel | kDefaultButton2, "t"), kIdOk) << "catch-all line";
  // An answer the box does not have falls back to its default button.
  Answers("Quit=Retry\n");
  EXPECT_EQ(MessageBox("Quit?", kYesNo, "t"), kIdYes);

  const std::string log = test::WorldLog("dialogs.log");
  EXPECT_NE(log.find("MessageBox [VELMORA RT Installation] You must shut down"), std::string::npos);
  // Each CR LF of the prompt is logged as the two characters \n, and the answer follows "->".
  EXPECT_NE(log.find("\\n\\nDo you want to restart the comuter now? -> No"), std::string::npos);
}

}  // namespace
}  // namespace zel::ui
