/*
 * Tests the log writers and error reporting. LogLine adds a PID tag and LogCommon does not, and
 * the two rotate into .logold at different sizes. A run framed by LogRunStart and LogRunEnd defers
 * rotation and trims ordinary lines. ReportError writes to the log and to a progress form's error
 * box, or shows a message box in interactive mode. Procedure runs numbered steps and reports each
 * failure with its step number.
 */
#include "startup/logging.h"

#include <gtest/gtest.h>

#include "platform/forms.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

// This is the rotation target: a rotated log replaces whatever this file held.
const char* const kLog = "e:\\temp\\zelname.log";
const char* const kOld = "e:\\temp\\zelname.logold";

class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = kLog;
  }
  void TearDown() override {
    // The message box hook is global state, so it is cleared or it would stay set for later tests.
    ui::SetMessageBoxHook(nullptr);
    ResetState();
  }
  test::TestMachine machine;
};

// LogLine writes the PID tag before its text, while LogCommon writes only two blanks. The last
// check proves that the tag belongs to the first line alone.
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

// LogLine rotates once the existing file is over 200000 bytes, and LogCommon only over 250000. For
// example, 220000 bytes rotates for LogLine and not for LogCommon.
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

// A run that writes a great deal keeps its start line and its errors in
// one file; the limits apply when the next run starts.
TEST_F(LoggingTest, ARunKeepsItsStartLineAndErrors) {
  // The 150000 bytes are below both limits, so the run opens in this same file and those bytes
  // must survive unchanged.
  machine.WriteFile(kLog, std::string(150000, 'x'));
  LogRunStart("ZELNAME START (CmdLine:'TransferProject|...')");
  const std::string error(300, 'e');
  for (int i = 0; i < 5000; ++i) {
    LogLine("copying file " + std::to_string(i) + std::string(400, '.'));
    // Every tenth line is an error, and errors are kept in full even after the run's budget for
    // ordinary lines is used up.
    if (i % 10 == 0) ReportError("CopyJobs.DoCopyJob", "error " + std::to_string(i) + error);
  }
  LogRunEnd("ZELNAME END (TransferProject result=1, 0 error message(s) shown)");
  std::string log = machine.ReadFile(kLog);
  EXPECT_FALSE(machine.Exists(kOld));
  EXPECT_EQ(log.compare(0, 150000, std::string(150000, 'x')), 0);
  EXPECT_NE(log.find("ZELNAME START (CmdLine:'TransferProject|...')"), std::string::npos);
  for (int i = 0; i < 5000; i += 10)
    ASSERT_NE(log.find("CopyJobs.DoCopyJob error " + std::to_string(i) + "eee"), std::string::npos)
        << i;
  // Ordinary lines beyond the run's budget are left out and counted.
  EXPECT_LT(log.size(), 150000 + kLogRunBudget + 5000 * 400);
  EXPECT_NE(log.find(" log lines of this run were left out)"), std::string::npos);
  EXPECT_NE(log.find("ZELNAME END (TransferProject result=1"), std::string::npos);

  // The next run starts with the limit of the log.
  LogRunStart("ZELNAME START (CmdLine:'')");
  // The start of the next run applies the deferred limit: the large log moves to .logold and the
  // new file holds little more than the start line.
  EXPECT_TRUE(machine.Exists(kOld));
  EXPECT_LT(machine.ReadFile(kLog).size(), 200u);
}

// A 10-million-character text is cut near kLogTextLimit with the mark "...[N more characters
// cut]". N is read 8 characters after "vvv ...[" begins, that is, just after the bracket.
TEST_F(LoggingTest, LongTextsAreCutWithAMark) {
  LogLine(std::string(10 * 1000 * 1000, 'v'));
  std::string log = machine.ReadFile(kLog);
  EXPECT_LT(log.size(), kLogTextLimit + 200);
  size_t mark = log.find("vvv ...[");
  ASSERT_NE(mark, std::string::npos);
  size_t cut = std::stoul(log.substr(mark + 8));
  EXPECT_GT(cut, 10u * 1000 * 1000 - kLogTextLimit);
  EXPECT_NE(log.find(" more characters cut]\r\n", mark), std::string::npos);
}

TEST_F(LoggingTest, FirstLineCreatesTheFileAndNothingIsMoved) {
  LogLine("first");
  EXPECT_TRUE(machine.Exists(kLog));
  EXPECT_FALSE(machine.Exists(kOld));
}

TEST_F(LoggingTest, MissingFolderIsNoError) {
  State().LogFile = "e:\\nowhere\\zelname.log";
  // The write to a missing folder is simply lost, and no folder or file is created.
  LogLine("lost");  // must not throw or crash
  EXPECT_FALSE(machine.Exists("e:\\nowhere\\zelname.log"));
}

// Adds a hidden, empty error box. ReportError makes it visible and appends CR LF plus "procedure:
// text" to its Text.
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

// A message naming pheader.ini is dropped entirely: the box stays hidden and the log file is not
// even created.
TEST_F(LoggingTest, PHeaderErrorsAreSilentInAnyCase) {
  ui::Form form("ErmZelDir");
  AddErrorBox(form);
  State().ProgressForm = &form;
  ReportError("X", "cannot open f:\\oem\\pheader.ini Line=10");
  EXPECT_EQ(form.Get("lblError", "Visible"), "False");
  EXPECT_FALSE(machine.Exists(kLog));
}

// A control without a Text property only has Visible switched on, and the form need not be
// ErmZelDir.
TEST_F(LoggingTest, ErrorBoxWithoutTextOnlyBecomesVisible) {
  ui::Form form("Other");
  form.Add("lblError", "Label", {{"Visible", "False"}});
  State().ProgressForm = &form;
  ReportError("T", "e");
  EXPECT_EQ(form.Get("lblError", "Visible"), "True");
}

std::string g_shown;
// Records title, prompt and style and answers OK, so no real box waits for input, and the style is
// compared as a number below.
int RecordBox(const std::string& prompt, int style, const std::string& title) {
  g_shown = title + "|" + prompt + "|" + std::to_string(style);
  return ui::kIdOk;
}

// In interactive mode the procedure name becomes the title and the message the prompt, and no log
// is written.
TEST_F(LoggingTest, InteractiveReportShowsABoxAndWritesNoLog) {
  State().Interactive = true;
  ui::SetMessageBoxHook(RecordBox);
  ReportError("CopyDlg.TransferProjectEx", "Path not found Line=20");
  EXPECT_EQ(g_shown, "CopyDlg.TransferProjectEx|Path not found Line=20|16");
  EXPECT_FALSE(machine.Exists(kLog));
}

// A Failure thrown in a step is caught, reported with " Line=" and the step number, and counted,
// and the next step still runs. The Network style instead logs "ERROR in name(): text Line=n".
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
