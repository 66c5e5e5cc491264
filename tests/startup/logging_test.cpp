#include "startup/logging.h"

#include <gtest/gtest.h>

#include "platform/forms.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

const char* const kLog = "e:\\temp\\zelname.log";
const char* const kOld = "e:\\temp\\zelname.logold";

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = kLog;
  }
  void TearDown() override {
    ui::SetMessageBoxHook(nullptr);
    ResetState();
  }
  test::TestMachine machine;
};

TEST_F(LoggingTest, LineFormatAndPrefix) {
  LogLine("hello");
  LogCommon("plain", kLog);
  std::string log = machine.ReadFile(kLog);
  // time stamp, two blanks, text, CR LF
  EXPECT_NE(log.find("  (PID="), std::string::npos);
  EXPECT_NE(log.find(") hello\r\n"), std::string::npos);
  EXPECT_NE(log.find("  plain\r\n"), std::string::npos);
  EXPECT_EQ(log.find("(PID=", log.find("hello")), std::string::npos);
}

TEST_F(LoggingTest, RotationLimitsOfBothWriters) {
  struct Case {
    size_t size;
    bool common;
    bool rotated;
  } cases[] = {
      {200000, false, false}, {200001, false, true}, {220000, false, true},
      {220000, true, false},  {250000, true, false}, {250001, true, true},
  };
  for (const Case& c : cases) {
    machine.WriteFile(kLog, std::string(c.size, 'x'));
    machine.WriteFile(kOld, "previous generation");
    if (c.common)
      LogCommon("next", kLog);
    else
      LogLine("next");
    std::string log = machine.ReadFile(kLog);
    std::string old = machine.ReadFile(kOld);
    if (c.rotated) {
      EXPECT_EQ(old.size(), c.size) << c.size;  // the old log replaced the rotated one
      EXPECT_LT(log.size(), 200u) << c.size;     // a new file with that line
    } else {
      EXPECT_EQ(old, "previous generation") << c.size;
      EXPECT_GT(log.size(), c.size) << c.size;
    }
  }
}

TEST_F(LoggingTest, FirstLineCreatesTheFileAndNothingIsMoved) {
  LogLine("first");
  EXPECT_TRUE(machine.Exists(kLog));
  EXPECT_FALSE(machine.Exists(kOld));
}

TEST_F(LoggingTest, MissingFolderIsNoError) {
  State().LogFile = "e:\\nowhere\\zelname.log";
  LogLine("lost");  // must not throw or crash
  EXPECT_FALSE(machine.Exists("e:\\nowhere\\zelname.log"));
}

void AddErrorBox(ui::Form& form) {
  form.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
}

TEST_F(LoggingTest, UnattendedReportGoesToLogAndErrorBox) {
  ui::Form form("ErmZelDir");
  AddErrorBox(form);
  State().ProgressForm = &form;
  ReportError("CopyJobs.DoCopyJob", "Access is denied. Line=30");
  EXPECT_EQ(form.Get("lblError", "Visible"), "True");
  EXPECT_EQ(form.Get("lblError", "Text"), "\r\nCopyJobs.DoCopyJob: Access is denied. Line=30");
  EXPECT_NE(machine.ReadFile(kLog).find(") CopyJobs.DoCopyJob Access is denied. Line=30"),
            std::string::npos);
}

TEST_F(LoggingTest, PHeaderErrorsAreSilentInAnyCase) {
  ui::Form form("ErmZelDir");
  AddErrorBox(form);
  State().ProgressForm = &form;
  ReportError("X", "cannot open f:\\oem\\pheader.ini Line=10");
  EXPECT_EQ(form.Get("lblError", "Visible"), "False");
  EXPECT_FALSE(machine.Exists(kLog));
}

TEST_F(LoggingTest, ErrorBoxWithoutTextOnlyBecomesVisible) {
  ui::Form form("Other");
  form.Add("lblError", "Label", {{"Visible", "False"}});
  State().ProgressForm = &form;
  ReportError("T", "e");
  EXPECT_EQ(form.Get("lblError", "Visible"), "True");
}

std::string g_shown;
int RecordBox(const std::string& prompt, int style, const std::string& title) {
  g_shown = title + "|" + prompt + "|" + std::to_string(style);
  return ui::kIdOk;
}

TEST_F(LoggingTest, InteractiveReportShowsABoxAndWritesNoLog) {
  State().Interactive = true;
  ui::SetMessageBoxHook(RecordBox);
  ReportError("CopyDlg.TransferProjectEx", "Path not found Line=20");
  EXPECT_EQ(g_shown, "CopyDlg.TransferProjectEx|Path not found Line=20|16");
  EXPECT_FALSE(machine.Exists(kLog));
}

TEST_F(LoggingTest, ProcedureReportsFailedStepsAndGoesOn) {
  ui::Form form("ErmZelDir");
  AddErrorBox(form);
  State().ProgressForm = &form;
  Procedure p("CopyJobs.ConfigCopyJob");
  std::string trail;
  p.Step(10, [&] { trail += "a"; });
  p.Step(20, [&] { throw Failure("Path not found"); });
  p.Step(30, [&] { trail += "c"; });
  EXPECT_EQ(trail, "ac");
  EXPECT_EQ(p.Failures(), 1);
  EXPECT_EQ(form.Get("lblError", "Text"), "\r\nCopyJobs.ConfigCopyJob: Path not found Line=20");

  Procedure net("SetNetConfigXP", Procedure::Style::Network);
  net.Step(40, [] { throw Failure("Invalid"); });
  EXPECT_NE(machine.ReadFile(kLog).find("ERROR in SetNetConfigXP(): Invalid Line=40"),
            std::string::npos);
}

}  // namespace
}  // namespace zel
