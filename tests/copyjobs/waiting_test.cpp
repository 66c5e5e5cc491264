#include "startup/waiting.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

TEST(ShellAndWait, MissingProgramFailsAtOnce) {
  test::TestMachine machine;
  EXPECT_FALSE(ShellAndWait("d:\\no\\such\\program.exe", 1));
}

TEST(ShellAndWait, WaitsForTheEndOfABatchFile) {
  test::TestMachine machine;
  clock::UseVirtualTime(true);
  // A batch file both cmd and sh can run.
  machine.WriteFile("d:\\job\\quick.bat", "exit 0\n");
  EXPECT_TRUE(ShellAndWait("d:\\job\\quick.bat", 6));
  clock::UseVirtualTime(false);
}

}  // namespace
}  // namespace zel
