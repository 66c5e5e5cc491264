#include "startup/versions.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

TEST(Versions, NumbersOfTwoDigitGroups) {
  struct Case {
    const char* text;
    int32_t narrow;
    int32_t wide;
  } cases[] = {
      {"06.02.15.00", 6021500, 6021500},
      {"06.02.15", 6021500, 6021500},
      {"6.3", 6030000, 6030000},
      {"", 0, 0},
      {"abc", 0, 0},
      {"6.2.123.4", 60212304, 60212304},
      {"5.1.2600.0", 501260000, 501260000},
      {"5.1.2600.2180", 0, 0},       // too many digits for 32 bits
      {"6.2.40000.0", 6020000, 0},   // 40000 is no 16-bit number
      {"7. 8.x9.1", 7080001, 7080001},
      {"1.2.3.4.5", 1020304, 1020304},
      {"6.+2.-1.\t4", 6000000, 6000000},  // no sign, no tab
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionNumber(c.text, false), c.narrow) << c.text;
    EXPECT_EQ(VersionNumber(c.text, true), c.wide) << c.text;
  }
}

TEST(Versions, Normalize) {
  EXPECT_EQ(NormalizeVersion("06.02.15"), "6.2.15");
  EXPECT_EQ(NormalizeVersion(" 06..x1"), "6.0.0");
  EXPECT_EQ(NormalizeVersion(""), "0");
  EXPECT_EQ(NormalizeVersion("-1.+2.\t3. 4"), "0.0.0.4");
}

TEST(Versions, OsNames) {
  struct Case {
    uint32_t id, major, minor;
    const char* name;
  } cases[] = {
      {1, 4, 0, "Windows 95"},      {1, 4, 10, "Windows 98"},  {1, 4, 90, "Windows Millennium"},
      {1, 4, 3, ""},                {2, 3, 51, "Windows NT 3.51"}, {2, 4, 0, "Windows NT 4.0"},
      {2, 5, 0, "Windows 2000"},    {2, 5, 1, "Windows XP"},  {2, 5, 2, "Windows XP"},
      {2, 6, 1, ""},                {0, 5, 1, "Failed"},
  };
  for (const Case& c : cases) EXPECT_EQ(OsName(c.id, c.major, c.minor), c.name);
}

TEST(Versions, BrevantVersionFromTheRegistry) {
  test::TestMachine machine;
  EXPECT_EQ(GetBrevantVersionNumber(), 0);
  registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "Version", "06.02.15");
  EXPECT_EQ(GetBrevantVersionNumber(), 6021500);
}

TEST(Versions, FileVersionOfAMissingFile) {
  test::TestMachine machine;
  EXPECT_EQ(GetFileVersionText("d:\\missing.exe"), "--");
  EXPECT_EQ(GetFileVersionNumber("d:\\missing.exe"), 0);
  machine.WriteFile("d:\\plain.txt", "no version here");
  EXPECT_EQ(GetFileVersionText("d:\\plain.txt"), "");
  EXPECT_FALSE(SystemCopyIsCurrent("d:\\missing.exe"));
}

}  // namespace
}  // namespace zel
