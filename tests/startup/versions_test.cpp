/*
 * Checks version handling: VersionNumber turns dotted text into one integer, NormalizeVersion
 * rewrites dotted text, OsName names platform and version triples, the Brevant version is read
 * from the registry, and file versions are read from files. SystemCopyIsCurrent compares a
 * delivered file with the same name under the system folder, and InstalledVersionIsCurrent holds
 * its group-by-group rule for version text.
 */
#include "startup/versions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/support/fixture_paths.h"
#include "tests/support/test_machine.h"
#include "tests/support/fixture_component.h"

namespace zel {
namespace {

// As the cases show, the groups' digits are joined, every group after the first padded to two
// digits and missing groups filled with 00: "6.3" gives 6,03,00,00 = 6030000 and "5.1.2600.0"
// gives 5,01,2600,00 = 501260000; a fifth group is ignored, and a group with a letter, sign or tab
// counts as 0.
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
  // Leading zeros are dropped and an empty or non-numeric group becomes 0; a leading blank is
  // accepted but a tab or sign is not, and empty text gives "0".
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
  // Combinations not in the table give "", and platform id 0 gives "Failed".
  for (const Case& c : cases) EXPECT_EQ(OsName(c.id, c.major, c.minor), c.name);
}

TEST(Versions, BrevantVersionFromTheRegistry) {
  test::TestMachine machine;
  // With no Version value the number is 0; "06.02.15" then reads as 6021500, as in VersionNumber.
  EXPECT_EQ(GetBrevantVersionNumber(), 0);
  registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "Version", "06.02.15");
  EXPECT_EQ(GetBrevantVersionNumber(), 6021500);
}

TEST(Versions, FileVersionOfAMissingFile) {
  test::TestMachine machine;
  // A missing file gives "--" and 0, while an existing file without a version gives ""; a missing
  // delivered file is never current.
  EXPECT_EQ(GetFileVersionText("d:\\missing.exe"), "--");
  EXPECT_EQ(GetFileVersionNumber("d:\\missing.exe"), 0);
  machine.WriteFile("d:\\plain.txt", "no version here");
  EXPECT_EQ(GetFileVersionText("d:\\plain.txt"), "");
  EXPECT_FALSE(SystemCopyIsCurrent("d:\\missing.exe"));
}

#ifdef ZEL_FIXTURE_COMPONENTS
using test::Component;

// The delivered file against the system folder's copy, group by group.
TEST(Versions, SystemCopyIsCurrentComparesGroupByGroup) {
  test::TestMachine machine;
  const std::string given = "d:\\stage\\ZelCheck.dll";
  // The delivered file is always the 5.1.2600.0 fixture; each case deletes the system copy first
  // and writes its own, so no case sees the previous one's file, and the last copy is deleted
  // after the loop.
  machine.WriteFile(given, Component("v5_1_2600_0.dll"));
  ASSERT_FALSE(machine.ReadFile(given).empty()) << "fixture missing";
  const std::string installed =
      sys::ExpandEnvironment("%WINDIR%") + "\\system32\\ZelCheck.dll";
  struct Case {
    const char* system;  // fixture in the system folder, "" none
    bool current;
  } cases[] = {
      {"v5_1_2600_2180.dll", true},  // 5.1.2600.0 against 5.1.2600.2180
      {"v5_1_2500_0.dll", false},    // against 5.1.2500.0
      {"v5_1_2600_0.dll", true},     // the same version
      {"", false},                   // no copy at all
  };
  for (const Case& c : cases) {
    files::DeleteFile(installed);
    if (*c.system) machine.WriteFile(installed, Component(c.system));
    EXPECT_EQ(SystemCopyIsCurrent(given), c.current) << c.system;
  }
  files::DeleteFile(installed);
}
#endif

// The installed copy is current when, group by group as numbers, it is at least the given version;
// only the given groups count, a missing installed group is 0, an empty given version is always
// current and an empty installed version never is unless both are empty.
TEST(Versions, SystemCopyGroupComparison) {
  struct Case {
    const char* given;
    const char* installed;
    bool current;
  } cases[] = {
      {"6.2.15.0", "6.2.15.0", true},   {"6.2.15.0", "6.2.16.0", true},
      {"6.2.15.0", "6.2.14.9", false},  {"6.10.0.0", "6.9.0.0", false},  // numbers, not text
      {"5.9.9.9", "6.0.0.0", true},     // the first differing group decides
      {"6.2", "6.2.0.1", true},         // only the given groups are compared
      {"6.2.0.1", "6.2", false},        // a missing installed group is 0
      {"6.2.0.0", "6.2", true},         {"06.02", "6.2", true},
      {"", "1.0", true},                // no given version
      {"1.0", "", false},               // installed version unreadable
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InstalledVersionIsCurrent(c.given, c.installed), c.current)
        << c.given << " / " << c.installed;
}

TEST(Versions, SystemCopyMustExistInTheSystemFolder) {
  test::TestMachine machine;
  machine.WriteFile("d:\\stage\\comp.ocx", "no version");
  // Without a copy under e:\winnt\system32, the test machine's system folder, the file is not
  // current; once COMP.OCX exists there, the lookup ignores case and two files without versions
  // count as current.
  EXPECT_FALSE(SystemCopyIsCurrent("d:\\stage\\comp.ocx"));
  machine.WriteFile("e:\\winnt\\system32\\COMP.OCX", "no version either");
  EXPECT_TRUE(SystemCopyIsCurrent("d:\\stage\\comp.ocx"));  // neither has a version
}

}  // namespace
}  // namespace zel
