// Failures on demand, in the platform layer of each build: the n-th call of
// a kind fails with the error asked for and changes nothing; the other
// calls go through. Every failure made on demand and every error the
// convention swallows leaves a line in the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "startup/conventions.h"
#include "tests/support/test_machine.h"

#ifndef _WIN32
#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

using faults::Kind;

// Each test gets its own TestMachine. TearDown runs even after a failed ASSERT: it empties the
// fault plan and the trace and deletes kKey with its subkeys, so nothing carries into the next
// test.
class FaultsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    faults::SetPlanForTests("");
    faults::SetTraceForTests("");
    registry::DeleteKeyTree(registry::Hive::LocalMachine, kKey);
  }
  static constexpr const char* kKey = "SOFTWARE\\Tervane\\ZelFaults";
  test::TestMachine machine;
};

TEST_F(FaultsTest, TheNthCallOfAKindFailsWithItsErrorAndChangesNothing) {
  machine.WriteFile("d:\\f\\a.txt", "old");
  // Each entry reads kind:n[:error] and fails only the n-th call of that kind. copy:1, registry:2
  // and start:1 name no error, and the checks below expect disk-full for the copy and
  // access-denied for the registry write and the start.
  faults::SetPlanForTests(
      "write:2:disk-full,create:1:too-long,move:1:sharing,delete:1:access-denied,copy:1,"
      "registry:2,start:1");

  // Create call 1 fails with too-long and makes no folder; the same call again is create call 2,
  // which the plan leaves alone.
  EXPECT_FALSE(files::CreateFolder("d:\\f\\new"));
  EXPECT_EQ(LastErrorCode(), kErrFilenameTooLong);
  EXPECT_FALSE(files::FolderExists("d:\\f\\new"));
  EXPECT_TRUE(files::CreateFolder("d:\\f\\new")) << LastErrorText();

  // Write call 1 goes through; the next WriteAll is write call 2 and fails, leaving the old text
  // of a.txt in place.
  EXPECT_TRUE(files::WriteAll("d:\\f\\b.txt", "b")) << LastErrorText();
  EXPECT_FALSE(files::WriteAll("d:\\f\\a.txt", "new"));
  EXPECT_EQ(LastErrorCode(), kErrDiskFull);
  EXPECT_EQ(machine.ReadFile("d:\\f\\a.txt"), "old");

  // Calls(Write) is still 2 at the end, so this copy is counted as a copy, not as a write.
  EXPECT_FALSE(files::CopyFile("d:\\f\\a.txt", "d:\\f\\c.txt", false));
  EXPECT_EQ(LastErrorCode(), kErrDiskFull);
  EXPECT_FALSE(machine.Exists("d:\\f\\c.txt"));

  EXPECT_FALSE(files::MoveFile("d:\\f\\a.txt", "d:\\f\\m.txt", false));
  EXPECT_EQ(LastErrorCode(), kErrSharingViolation);
  EXPECT_EQ(machine.ReadFile("d:\\f\\a.txt"), "old");
  EXPECT_FALSE(machine.Exists("d:\\f\\m.txt"));

  EXPECT_FALSE(files::DeleteFile("d:\\f\\b.txt"));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_TRUE(machine.Exists("d:\\f\\b.txt"));
  EXPECT_TRUE(files::DeleteFile("d:\\f\\b.txt")) << LastErrorText();

  // registry:2 lets the first value through and fails the second, so reading "two" afterwards
  // finds nothing.
  EXPECT_TRUE(registry::WriteString(registry::Hive::LocalMachine, kKey, "one", "1"));
  EXPECT_FALSE(registry::WriteString(registry::Hive::LocalMachine, kKey, "two", "2"));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  std::string value;
  EXPECT_FALSE(registry::ReadString(registry::Hive::LocalMachine, kKey, "two", value));

  uint32_t pid = 0;
  EXPECT_FALSE(proc::StartCommand("cmd /c exit 0", 0, pid));
  EXPECT_EQ(faults::Calls(Kind::Start), 1u);
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);

  // The counts include the calls failed on demand: two of each kind here, one failed and one that
  // went through.
  EXPECT_EQ(faults::Calls(Kind::Write), 2u);
  EXPECT_EQ(faults::Calls(Kind::Create), 2u);
  EXPECT_EQ(faults::Calls(Kind::Delete), 2u);
}

TEST_F(FaultsTest, PlansAreReadAsWritten) {
  Kind kind;
  EXPECT_TRUE(faults::KindByName("Registry", kind));
  EXPECT_EQ(kind, Kind::Registry);
  EXPECT_FALSE(faults::KindByName("rename", kind));
  uint32_t error = 0;
  EXPECT_TRUE(faults::ErrorByName("sharing", error));
  EXPECT_EQ(error, kErrSharingViolation);
  EXPECT_TRUE(faults::ErrorByName("1392", error));
  EXPECT_EQ(error, 1392u);
  EXPECT_FALSE(faults::ErrorByName("full", error));
  // A plan with an unknown kind or error fails nothing.
  faults::SetPlanForTests("rename:1,write:1:full,write:0");
  // This is write call 1, which write:1:full would fail if that entry were taken.
  EXPECT_TRUE(files::WriteAll("d:\\ok.txt", "x")) << LastErrorText();
}

TEST_F(FaultsTest, FailuresOnDemandAndSwallowedErrorsLeaveTraceLines) {
  std::string traceFile;
#ifdef _WIN32
  traceFile = "d:\\trace.txt";
#else
  ASSERT_TRUE(world::ToHostPath("d:\\trace.txt", traceFile));
#endif
  faults::SetTraceForTests(traceFile);
  // delete:1 names no error; the trace check below expects the sharing-violation text.
  faults::SetPlanForTests("delete:1");
  machine.WriteFile("d:\\x.txt", "x");
  EXPECT_FALSE(IgnoreErrors([] { Check(files::DeleteFile("d:\\x.txt")); }));
  faults::SetTraceForTests("");
  const std::string trace = machine.ReadFile("d:\\trace.txt");
  const std::string error = ErrorText(kErrSharingViolation);
  EXPECT_NE(trace.find("delete call 1 failed on demand: d:\\x.txt: " + error), std::string::npos)
      << trace;
  EXPECT_NE(trace.find("ignored: " + error), std::string::npos) << trace;
}

}  // namespace
}  // namespace zel
