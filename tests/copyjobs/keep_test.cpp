// An installation keeps the first version of every file it replaces,
// deletes or changes in place below its folder; a failed run puts them back.
#include "copyjobs/keep.h"

#include <gtest/gtest.h>

#include "copyjobs/copy_jobs.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/profile.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

const char kKeep[] = "f:\\zelname.keep\\";

class Keep : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    Jobs() = CopyJobState();
    ResetCopyJobs();
    machine.WriteFile("f:\\oem\\replaced.txt", "old replaced");
    machine.WriteFile("f:\\oem\\deleted.ini", "old deleted");
    machine.WriteFile("f:\\oem\\hmi\\edited.ini", "[A]\r\nk=old\r\n");
    machine.WriteFile("f:\\oem\\untouched.txt", "same");
    machine.WriteFile("d:\\VELMORA\\oem\\replaced.txt", "new replaced");
    machine.WriteFile("d:\\VELMORA\\oem\\added.txt", "new added");
  }
  void TearDown() override {
    keep::Stop();
    ResetState();
  }
  // A run: the engine replaces and deletes, an ini file is edited in place.
  void Run() {
    ConfigDeleteJob("f:\\oem", "deleted.ini", "", "", "", "");
    ConfigCopyJob("d:\\VELMORA\\oem", "f:\\oem", "*.*", "", true);
    EXPECT_EQ(RunCopyJobs(), kJobOk);
    EXPECT_TRUE(profile::WriteString("A", "k", std::string("new"), "f:\\oem\\hmi\\edited.ini"));
    EXPECT_TRUE(profile::WriteString("A", "k", std::string("newer"), "f:\\oem\\hmi\\edited.ini"));
  }
  test::TestMachine machine;
};

TEST_F(Keep, AFailedRunPutsBackEveryFirstVersion) {
  keep::Start("f:\\", kKeep);
  Run();
  keep::Stop();
  EXPECT_EQ(machine.ReadFile("f:\\oem\\replaced.txt"), "new replaced");
  EXPECT_FALSE(machine.Exists("f:\\oem\\deleted.ini"));

  ASSERT_TRUE(keep::Restore("f:\\", kKeep));
  EXPECT_EQ(machine.ReadFile("f:\\oem\\replaced.txt"), "old replaced");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\deleted.ini"), "old deleted");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\hmi\\edited.ini"), "[A]\r\nk=old\r\n");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\untouched.txt"), "same");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\added.txt"), "new added") << "new files stay";
  EXPECT_FALSE(files::PathExists("f:\\zelname.keep"));
}

TEST_F(Keep, AGoodRunDropsWhatWasKept) {
  keep::Start("f:\\", kKeep);
  Run();
  keep::Stop();
  keep::Discard(kKeep);
  EXPECT_FALSE(files::PathExists("f:\\zelname.keep"));
  EXPECT_FALSE(files::PathExists("f:\\zelname.keep.old"));
  EXPECT_EQ(machine.ReadFile("f:\\oem\\hmi\\edited.ini"), "[A]\r\nk=newer\r\n");
  // Nothing is kept without a run that keeps.
  ASSERT_TRUE(files::WriteAll("f:\\oem\\untouched.txt", "changed"));
  EXPECT_FALSE(files::PathExists("f:\\zelname.keep"));
}

// A run cut off while it was changing files leaves the versions from before
// it: the next run keeps those, not what the cut-off run left behind.
TEST_F(Keep, AfterACutOffRunTheOlderVersionsStay) {
  keep::Start("f:\\", kKeep);
  Run();
  keep::Stop();  // the process ends here
  keep::Start("f:\\", kKeep);
  Run();
  keep::Stop();
  ASSERT_TRUE(keep::Restore("f:\\", kKeep));
  EXPECT_EQ(machine.ReadFile("f:\\oem\\replaced.txt"), "old replaced");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\hmi\\edited.ini"), "[A]\r\nk=old\r\n");
}

// A read-only target refuses its replacement as before: keeping must not
// move it out of the way.
TEST_F(Keep, ReadOnlyTargetsStillRefuse) {
  ASSERT_TRUE(files::SetAttributes("f:\\oem\\replaced.txt", files::kReadOnly));
  ui::Form form("Progress");
  form.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
  State().ProgressForm = &form;
  keep::Start("f:\\", kKeep);
  ConfigCopyJob("d:\\VELMORA\\oem", "f:\\oem", "replaced.txt", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  keep::Stop();
  EXPECT_EQ(machine.ReadFile("f:\\oem\\replaced.txt"), "old replaced");
  State().ProgressForm = nullptr;
}


// While keeping is paused (the records a run makes of the panel as it found
// it), changes are not kept: a put-back leaves them, and puts back the rest.
TEST_F(Keep, WhatIsWrittenWhilePausedOutlivesAPutBack) {
  machine.WriteFile("f:\\oem\\zel.alt", "old backup");
  keep::Start("f:\\", kKeep);
  keep::Pause(true);
  ASSERT_TRUE(CopyFileWhole("f:\\oem\\replaced.txt", "f:\\oem\\zel.alt"));
  EXPECT_TRUE(profile::WriteString("A", "k", std::string("marker"), "f:\\oem\\hmi\\edited.ini"));
  keep::Pause(false);
  Run();
  keep::Stop();
  ASSERT_TRUE(keep::Restore("f:\\", kKeep));
  EXPECT_EQ(machine.ReadFile("f:\\oem\\zel.alt"), "old replaced");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\hmi\\edited.ini"), "[A]\r\nk=marker\r\n");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\replaced.txt"), "old replaced");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\deleted.ini"), "old deleted");
}

}  // namespace
}  // namespace zel
