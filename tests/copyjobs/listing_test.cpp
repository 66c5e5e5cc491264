/*
 * Tests the wildcard matcher and the folder listings. WildcardMatch follows Windows rules without
 * regard to case: "*.*" also matches names without a dot, "?" takes exactly one character, and an
 * empty pattern matches nothing. ListFiles leaves out system files, and hidden ones unless its
 * flag is set, and returns names in name order. ListFolders returns full paths of the folders that
 * are not hidden, and a missing folder makes a listing fail.
 */
#include "platform/folder_lists.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

// The cases after the ANSI one probe the quick test of a pattern's tail. They cover a trailing dot
// that matches a name without an extension, an extension-only name such as ".BMP", a "?" inside
// the extension and letters outside ASCII.
TEST(Wildcards, WindowsRulesWithoutCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "readme", true},      {"*.*", "a.b.c", true},     {"*.ini", "HMI.INI", true},
      {"*.ini", "hmi.ini.bak", false}, {"mps_*.txt", "MPS_01.TXT", true},
      {"mps_*.txt", "mps.txt", false}, {"?.ini", "a.ini", true},  {"?.ini", "ab.ini", false},
      {"?.ini", ".ini", false},     {"*", "x", true},           {"abc.*", "abc", true},
      {"a*b*c", "aXXbYYc", true},   {"a*b*c", "aXXbYY", false}, {"", "a", false},
      {"*.txt", "\xC4nderung.TXT", true},  // ANSI letters
      // Around the quick test of a pattern's tail.
      {"*.", "abc", true},          {"a*.b.", "ax.b", true},
      {"*.bmp", ".BMP", true},      {"*.ini", "ini", false},    {"*ab", "ab", true},
      {"re_*.ini", "RE_GR.INI", true}, {"re_*.ini", "re_gr.ino", false},
      {"x*.b?p", "X1.BMP", true},   {"*.\xE4", "a.\xC4", true},
  };
  // The pattern and name are streamed on failure, so a failing row can be found in the table.
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Listing, AttributeRulesAndNameOrder) {
  test::TestMachine machine;
  // All six files match only the name rules; the attributes set below decide which of them are
  // listed.
  for (const char* name : {"b.ini", "A.ini", "c.txt", "hidden.ini", "system.ini", "ro.ini"})
    machine.WriteFile(std::string("d:\\src\\") + name, "x");
  machine.WriteFile("d:\\src\\Sub\\x.ini", "x");
  machine.WriteFile("d:\\src\\aHidden\\x.ini", "x");
  ASSERT_TRUE(files::SetAttributes("d:\\src\\hidden.ini", files::kHidden));
  ASSERT_TRUE(files::SetAttributes("d:\\src\\system.ini", files::kSystem));
  ASSERT_TRUE(files::SetAttributes("d:\\src\\ro.ini", files::kReadOnly | files::kArchive));
  ASSERT_TRUE(files::SetAttributes("d:\\src\\aHidden", files::kDirectory | files::kHidden));

  std::vector<std::string> names;
  // With false, hidden.ini and system.ini are left out, while ro.ini is listed despite its
  // read-only and archive bits.
  ASSERT_TRUE(ListFiles("d:\\src", "*.ini", false, names));
  EXPECT_EQ(names, (std::vector<std::string>{"A.ini", "b.ini", "ro.ini"}));
  // With true, hidden.ini joins the list, but system.ini stays out. A trailing backslash on the
  // folder is accepted, and names holds only this call's result.
  ASSERT_TRUE(ListFiles("d:\\src\\", "*.ini", true, names));
  EXPECT_EQ(names, (std::vector<std::string>{"A.ini", "b.ini", "hidden.ini", "ro.ini"}));

  std::vector<std::string> folders;
  // Only Sub is returned, as a full path: aHidden carries the hidden bit and is skipped.
  ASSERT_TRUE(ListFolders("d:\\src", folders));
  EXPECT_EQ(folders, (std::vector<std::string>{"d:\\src\\Sub"}));
  EXPECT_FALSE(ListFiles("d:\\missing", "*.*", false, names));
}

}  // namespace
}  // namespace zel
