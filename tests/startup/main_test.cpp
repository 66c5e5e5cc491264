/*
 * Tests Main and its helpers on the test machine under virtual time. It covers the log path taken
 * from TMP, the Windows folder taken from SystemRoot, and how each command-line form is
 * dispatched. Results are judged by the log lines and the global State that Main leaves. TearDown
 * also resets the installer, because a default start loads it.
 */
#include "main/main.h"

#include <gtest/gtest.h>

#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "startup/globals.h"
#include "systemtransfer/preflight.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    clock::UseVirtualTime(true);
  }
  void TearDown() override {
    ResetInstaller();
    clock::UseVirtualTime(false);
    ResetState();
  }
  // This is the path MakeLogFilePath gives for the machine's default TMP, and Main writes there.
  std::string Log() { return machine.ReadFile("e:\\temp\\zelname.log"); }
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  test::TestMachine machine;
};

// A TMP that names a missing folder, is empty or makes the path too long falls back to a path at
// the drive root.
TEST_F(MainTest, LogFileFollowsTmp) {
  EXPECT_TRUE(EqualNoCase(MakeLogFilePath(), "e:\\temp\\zelname.log")) << MakeLogFilePath();
  sys::SetEnv("TMP", "e:\\nowhere");
  EXPECT_EQ(MakeLogFilePath(), "\\zelname.log");
  sys::SetEnv("TMP", "");
  EXPECT_EQ(MakeLogFilePath(), "\\zelname.log");
  sys::SetEnv("TMP", "e:\\" + std::string(250, 'x'));
  EXPECT_EQ(MakeLogFilePath(), "\\zelname.log");
}

// An empty SystemRoot gives e:\winnt.40 rather than e:\winnt.
TEST_F(MainTest, WindowsDirDefault) {
  EXPECT_EQ(MakeWindowsDir(), "e:\\winnt");
  sys::SetEnv("SystemRoot", "");
  EXPECT_EQ(MakeWindowsDir(), "e:\\winnt.40");
}

// An unrecognised line such as -Desktop starts the installer. The raw line is logged with its
// blanks, taskdock's keys are adjusted and Init runs without a job.
TEST_F(MainTest, InstallerStartIsFramedAndAdjustsTheFrameTask) {
  Main("  -Desktop ");
  EXPECT_TRUE(LogHas("ZELNAME START (CmdLine:'  -Desktop ')"));
  EXPECT_TRUE(LogHas("SetDisableKeyHigh() >>>>> (sTaskName=taskdock)"));
  EXPECT_TRUE(LogHas("Init() <<<<< (no install job found)"));
  EXPECT_TRUE(Installer().Loaded());
  EXPECT_EQ(State().WindowsDir, "e:\\winnt");
  EXPECT_EQ(State().BrevantPath, "f:\\");
  EXPECT_FALSE(State().DebugMode);
}

// The DEBUG prefix sets DebugMode and leads to Init, so the language file in the later fields is
// never taken.
TEST_F(MainTest, DebugPrefixNeverRunsAConfigurationMode) {
  Main("\"DEBUG TransferSystem|0|\\\\P1|3|lang.txt\"");
  EXPECT_TRUE(State().DebugMode);
  EXPECT_TRUE(LogHas("Init() >>>>>"));
  EXPECT_EQ(State().LanguageFile, "");
}

// The install type field of a system transfer: a number of 0 to 6 by the
// leading-number rule. Anything else would set a panel up as another type
// than meant (the rule alone makes "NC" a 0, a Q6 transfer).
TEST_F(MainTest, TransferSystemTakesOnlyInstallTypes0To6) {
  struct Case {
    const char* field;
    bool taken;
    int32_t code;
  };
  const Case cases[] = {{"NC", false, 0}, {"", false, 0},  {"9", false, 0},    {"-1", false, 0},
                        {"x3", false, 0}, {"6", true, 6},  {" 3abc", true, 3}, {"0", true, 0}};
  // Each case checks InstallTypeFromField alone, then runs a whole transfer with the field in
  // position 3. A refused field must log the refusal, and every run is expected to end with
  // result=1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    int32_t code = -5;
    EXPECT_EQ(InstallTypeFromField(c.field, code), c.taken);
    if (c.taken) {
      EXPECT_EQ(code, c.code);
    }
    // Installer, state and log are cleared so that the log check sees only this run.
    ResetInstaller();
    ResetState();
    files::DeleteFile("e:\\temp\\zelname.log");
    Main(std::string("TransferSystem|0|\\\\PANEL1|") + c.field + "|d:\\lang.txt|5|0");
    EXPECT_EQ(LogHas(std::string("The install type \"") + c.field + "\" is not one of 0 to 6; nothing was transferred"),
              !c.taken)
        << Log();
    EXPECT_TRUE(LogHas("ZELNAME END (TransferSystem result=1")) << Log();
  }
}

// Field 1 sets ParentWindow and field 4 sets LanguageFile. TransferProject fills KeepOemFilesValue
// from its last field, and MakeNewProject with L last turns UseProjectLanguages on.
TEST_F(MainTest, ConfigurationModeSetsItsState) {
  Main("transfersystem|77|\\\\PANEL1|3|d:\\lang.txt");
  EXPECT_EQ(State().ParentWindow, 77);
  EXPECT_EQ(State().LanguageFile, "d:\\lang.txt");
  EXPECT_EQ(State().KeepOemFilesValue, "");
  // The test machine has no panel PANEL1.
  EXPECT_TRUE(LogHas("ZELNAME END (TransferSystem result=1"));

  ResetState();
  Main("TransferProject|0|\\\\PANEL1|l.txt|1");
  EXPECT_EQ(State().KeepOemFilesValue, "1");
  ResetState();
  Main("MakeNewProject|1|c:\\p|l.txt|L");
  EXPECT_TRUE(State().UseProjectLanguages);
}

// A quoted network form logs START and END without the PID tag and skips the key configuration.
TEST_F(MainTest, NetworkToolFormsLogWithoutPrefix) {
  Main("\"SetNetConfigXP|1|||||LAN\"");
  std::string log = Log();
  EXPECT_NE(log.find("  ZELNAME START (CmdLine:'\"SetNetConfigXP|1|||||LAN\"')"), std::string::npos);
  EXPECT_NE(log.find("  ZELNAME END\r\n"), std::string::npos);
  EXPECT_EQ(log.find("(PID="), std::string::npos);
  EXPECT_EQ(log.find("SetDisableKeyHigh"), std::string::npos);  // no key configuration
}

// system.ini has no task-stop section, so Standalone ends at once. The lowercase word is not a
// task-stop form and goes on to Init.
TEST_F(MainTest, TaskStopWithoutSectionStopsNothing) {
  machine.WriteFile("e:\\winnt\\system.ini", "[ZEL103]\r\nBootMode=2\r\n");
  Main("Standalone");
  EXPECT_TRUE(LogHas("ZELNAME END (Standalone)"));
  Main("standalone");  // the exact case only
  EXPECT_TRUE(LogHas("Init() >>>>>"));
}

}  // namespace
}  // namespace zel
