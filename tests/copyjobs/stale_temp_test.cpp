// A copy cut off by a kill leaves its temporary "~zel<pid>_<n>.tmp" in the
// target folder; the next copy into that folder removes it (and nothing
// else), so a repeated installation ends with the same files.
#include <gtest/gtest.h>

#include "copyjobs/copy_jobs.h"
#include "platform/files.h"
#include "platform/system.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

class StaleCopyTemps : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    Jobs() = CopyJobState();
    ResetCopyJobs();
  }
  void TearDown() override { ResetState(); }
  test::TestMachine machine;
};

TEST_F(StaleCopyTemps, NextCopyIntoTheFolderRemovesThem) {
  machine.WriteFile("d:\\src\\a.ini", "new a");
  // Left by killed runs: an ordinary and a read-only temporary file.
  machine.WriteFile("f:\\oem\\~zel4711_3.tmp", "half of a");
  machine.WriteFile("f:\\oem\\~zel815_12.tmp", "half of b");
  ASSERT_TRUE(files::SetAttributes("f:\\oem\\~zel815_12.tmp", files::kReadOnly));
  // Names that only look alike belong to somebody else.
  machine.WriteFile("f:\\oem\\~zel_notes.tmp", "notes");
  machine.WriteFile("f:\\oem\\~zel12.tmp", "other");
  machine.WriteFile("f:\\oem\\zel4711_3.tmp", "other");
  machine.WriteFile("f:\\other\\~zel4711_4.tmp", "elsewhere");

  ConfigCopyJob("d:\\src", "f:\\oem", "*.*", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobOk);

  EXPECT_EQ(machine.ReadFile("f:\\oem\\a.ini"), "new a");
  EXPECT_FALSE(machine.Exists("f:\\oem\\~zel4711_3.tmp"));
  EXPECT_FALSE(machine.Exists("f:\\oem\\~zel815_12.tmp"));
  EXPECT_TRUE(machine.Exists("f:\\oem\\~zel_notes.tmp"));
  EXPECT_TRUE(machine.Exists("f:\\oem\\~zel12.tmp"));
  EXPECT_TRUE(machine.Exists("f:\\oem\\zel4711_3.tmp"));
  // Only the targets of a copy are cleaned.
  EXPECT_TRUE(machine.Exists("f:\\other\\~zel4711_4.tmp"));
}

TEST_F(StaleCopyTemps, AJobWithNothingToCopyLeavesTheFolderAlone) {
  machine.WriteFile("d:\\src\\a.ini", "new a");
  machine.WriteFile("f:\\oem\\~zel4711_3.tmp", "half of a");
  ConfigCopyJob("d:\\src", "f:\\oem", "*.dat", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  EXPECT_TRUE(machine.Exists("f:\\oem\\~zel4711_3.tmp"));
}

}  // namespace
}  // namespace zel
