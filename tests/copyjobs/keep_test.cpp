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

#ifndef _WIN32
// A file whose first version cannot be kept (its kept path passes the path
// limit) is neither replaced nor deleted nor written: the job fails, and a
// put-back then finds the panel's file as it was. (A world keeps Windows'
// path limit; Wine lets longer paths through, so the case runs here.)
TEST_F(Keep, AFileThatCannotBeKeptIsNotChanged) {
  // f:\oem\<folder>\<name> has 248 characters; its kept path 260.
  const std::string dir = "f:\\oem\\" + std::string(120, 'f');
  const std::string name = std::string(116, 'k') + ".ini";
  machine.WriteFile(dir + "\\" + name, "panel's own");
  machine.WriteFile("d:\\s\\" + name, "staged");
  ui::Form form("Progress");
  form.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
  State().ProgressForm = &form;
  keep::Start("f:\\", kKeep);
  ConfigCopyJob("d:\\s", dir, "*.ini", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_EQ(machine.ReadFile(dir + "\\" + name), "panel's own");
  EXPECT_NE(form.Get("lblError", "Text").find("cannot be kept, so it is not replaced"), std::string::npos)
      << form.Get("lblError", "Text");
  ResetCopyJobs();
  ConfigDeleteJob(dir, "k*.ini", "", "", "", "");
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_EQ(machine.ReadFile(dir + "\\" + name), "panel's own");
  EXPECT_NE(form.Get("lblError", "Text").find("cannot be kept, so it is not deleted"), std::string::npos);
  EXPECT_FALSE(profile::WriteString("A", "k", std::string("new"), dir + "\\" + name));
  EXPECT_FALSE(files::DeleteFile(dir + "\\" + name));
  EXPECT_EQ(machine.ReadFile(dir + "\\" + name), "panel's own");
  keep::Stop();
  State().ProgressForm = nullptr;
}
#endif

// A keep folder appears whole with the record of its job, or not at all (a
// file in its place); one that cannot be dropped says so and is marked to
// be dropped, one whose put-back is not whole is marked to be put back.
TEST_F(Keep, TheRecordTellsWhoseAndWhatIsLeftToDo) {
  machine.WriteFile("f:\\zelname.keep", "a file in the keep folder's place");
  EXPECT_FALSE(keep::Create(kKeep, "job-1"));
  EXPECT_FALSE(keep::ReadRecord(kKeep).exists);
  EXPECT_FALSE(files::PathExists("f:\\zelname.keep.new"));
  files::DeleteFile("f:\\zelname.keep");

  ASSERT_TRUE(keep::Create(kKeep, "job-1"));
  keep::Start("f:\\", kKeep);
  Run();
  keep::Stop();
  keep::Record r = keep::ReadRecord(kKeep);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.job, "job-1");
  EXPECT_FALSE(r.drop);
  EXPECT_FALSE(r.putBack);

  // The drop's rename is blocked by a read-only file of its new name.
  machine.WriteFile("f:\\zelname.keep.old", "blocks");
  ASSERT_TRUE(files::SetAttributes("f:\\zelname.keep.old", files::kReadOnly));
  EXPECT_FALSE(keep::Discard(kKeep));
  EXPECT_TRUE(keep::ReadRecord(kKeep).drop);
  files::SetAttributes("f:\\zelname.keep.old", files::kNormal);
  files::DeleteFile("f:\\zelname.keep.old");
  EXPECT_TRUE(keep::Discard(kKeep));
  EXPECT_FALSE(files::PathExists("f:\\zelname.keep"));
  EXPECT_EQ(machine.ReadFile("f:\\oem\\replaced.txt"), "new replaced");

  // A folder where a kept file goes back: that one stays, with the mark.
  machine.WriteFile("f:\\oem\\replaced.txt", "old replaced");
  machine.WriteFile("f:\\oem\\deleted.ini", "old deleted");
  ASSERT_TRUE(keep::Create(kKeep, "job-2"));
  keep::Start("f:\\", kKeep);
  Run();
  keep::Stop();
  machine.WriteFile("f:\\oem\\deleted.ini\\in.txt", "a folder now");
  EXPECT_FALSE(keep::Restore("f:\\", kKeep));
  r = keep::ReadRecord(kKeep);
  EXPECT_TRUE(r.putBack);
  EXPECT_EQ(r.job, "job-2");
  EXPECT_EQ(machine.ReadFile("f:\\oem\\replaced.txt"), "old replaced");
  EXPECT_EQ(machine.ReadFile("f:\\zelname.keep\\oem\\deleted.ini"), "old deleted");
  files::DeleteFile("f:\\oem\\deleted.ini\\in.txt");
  files::RemoveFolder("f:\\oem\\deleted.ini");
  EXPECT_TRUE(keep::Restore("f:\\", kKeep));
  EXPECT_EQ(machine.ReadFile("f:\\oem\\deleted.ini"), "old deleted");
  EXPECT_FALSE(files::PathExists("f:\\zelname.keep"));
}

}  // namespace
}  // namespace zel
