/*
 * Tests the file-level profile calls on a simulated machine from TestMachine. GetString and
 * WriteString/WriteStrings resolve the file name, read its bytes, and write changed bytes back,
 * reporting failures through LastErrorCode. The cases cover creation and in-place edits that keep
 * comments and layout, bare names in the Windows directory, missing folders and read-only files.
 * They also cover refused line ends, UTF-16LE files with a byte order mark, and damaged files.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "tests/support/test_machine.h"

namespace zel::profile {
namespace {

using namespace std::string_literals;

const std::optional<std::string> kNone = std::nullopt;

// GetString returns the number of characters written, so cutting out to that count leaves just the
// value, with the buffer size fixed at 1000.
std::string Get(const std::string& section, const std::string& key, const std::string& file,
                const std::string& defaultValue = "<default>") {
  std::string out;
  uint32_t n = GetString(section, key, defaultValue, out, 1000, file);
  return out.substr(0, n);
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<files::Entry> entries;
  std::vector<std::string> names;
  // A folder that cannot be listed gives an empty list.
  if (files::ListFolder(folder, entries))
    for (const files::Entry& e : entries) names.push_back(e.name);
  return names;
}

TEST(ProfileFiles, WritesCreateThenEditTheFileInPlace) {
  test::TestMachine machine;
  const std::string file = "d:\\cfg\\hmi.ini";
  machine.WriteFile("d:\\cfg\\other.txt", "x");
  EXPECT_EQ(Get("Main", "Typ", file), "<default>");

  ASSERT_TRUE(WriteString("Main"s, "Typ"s, "SYSTEM_Q6"s, file));
  // A missing file is created with just the new section and key, with CR LF line ends.
  EXPECT_EQ(machine.ReadFile(file), "[Main]\r\nTyp=SYSTEM_Q6\r\n");

  machine.WriteFile(file, "; panel settings\r\n[Main]\r\nTyp = PROJECT\r\n\r\n[Net]\r\nIP=1\r\n");
  // Names match ignoring ASCII case, and the file's own spelling stays. "Typ = PROJECT" becomes
  // "Typ=DONE", and the new key goes after the section's last non-blank line, before the blank
  // line.
  ASSERT_TRUE(WriteString("main"s, "TYP"s, "DONE"s, file));
  ASSERT_TRUE(WriteString("main"s, "KeepOEMFiles"s, "-1"s, file));
  ASSERT_TRUE(WriteString("Net"s, "IP"s, kNone, file));
  EXPECT_EQ(machine.ReadFile(file),
            "; panel settings\r\n[Main]\r\nTyp=DONE\r\nKeepOEMFiles=-1\r\n\r\n[Net]\r\n");
  EXPECT_EQ(Get("MAIN", "typ", file), "DONE");

  // The replacement goes through a temporary file that does not stay.
  std::vector<std::string> names = FolderNames("d:\\cfg");
  // Sorted so the check does not depend on listing order. Only the two real files may remain.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"hmi.ini", "other.txt"}));
}

TEST(ProfileFiles, BareFileNameIsInTheWindowsFolder) {
  test::TestMachine machine;
  const std::string name = "zelprofiletest.ini";
  std::string full = sys::WindowsDirectory();
  // A backslash is added only if the Windows directory does not already end with one.
  if (full.back() != '\\') full += '\\';
  full += name;
  ASSERT_TRUE(WriteString("s"s, "k"s, "v"s, name));
  EXPECT_EQ(machine.ReadFile(full), "[s]\r\nk=v\r\n");
  EXPECT_EQ(Get("s", "k", name), "v");
  files::DeleteFile(full);
}

TEST(ProfileFiles, MissingFolderReadsDefaultsAndFailsWrites) {
  test::TestMachine machine;
  const std::string file = "d:\\nosuch\\hmi.ini";
  EXPECT_EQ(Get("s", "k", file, "def  "), "def");
  // Cleared first, so the check below sees only the code set by this write.
  SetLastErrorCode(0);
  EXPECT_FALSE(WriteString("s"s, "k"s, "v"s, file));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
  // The write creates no folders on the way.
  EXPECT_FALSE(machine.Exists("d:\\nosuch"));
}

TEST(ProfileFiles, ReadOnlyFileStaysAsItIs) {
  test::TestMachine machine;
  const std::string file = "d:\\ro.ini";
  machine.WriteFile(file, "[s]\r\nk=v\r\n");
  ASSERT_TRUE(files::SetAttributes(file, files::kReadOnly));
  // Setting a new value, setting the same value and deleting all fail with access denied, and the
  // bytes stay as they were.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>("new"), std::optional<std::string>("v"), kNone}) {
    SetLastErrorCode(0);
    EXPECT_FALSE(WriteString("s"s, "k"s, value, file));
    EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  }
  files::SetAttributes(file, files::kNormal);
  EXPECT_EQ(machine.ReadFile(file), "[s]\r\nk=v\r\n");
}

TEST(ProfileFiles, LineEndsInNamesOrValuesAreRefused) {
  test::TestMachine machine;
  const std::string file = "d:\\job.ini";
  const std::string before = "[GLOBAL]\r\nTyp=PROJECT\r\n";
  machine.WriteFile(file, before);
  struct Case {
    std::optional<std::string> section, key, value;
  } cases[] = {
      {"GLOBAL"s, "KeepOEMFiles"s, "0\r\nReboot=1"s},
      {"GLOBAL"s, "KeepOEMFiles"s, "0\n[GLOBAL]"s},
      {"GLOBAL"s, "Keep\rOEMFiles"s, "0"s},
      {"GLO\nBAL"s, "Typ"s, kNone},
      {"GLOBAL\r\n"s, kNone, kNone},
  };
  // Each bad case is also tried in a batch behind a valid change. The whole batch must fail,
  // because the check after the loop requires the original bytes.
  for (const Case& c : cases) {
    SetLastErrorCode(0);
    EXPECT_FALSE(WriteString(c.section, c.key, c.value, file));
    EXPECT_EQ(LastErrorCode(), kErrInvalidParameter);
    SetLastErrorCode(0);
    EXPECT_FALSE(WriteStrings({{"GLOBAL", "Typ"s, "DONE"s}, {*c.section, c.key, c.value}}, file));
    EXPECT_EQ(LastErrorCode(), kErrInvalidParameter);
  }
  EXPECT_EQ(machine.ReadFile(file), before);
}

// A job file saved as Unicode (UTF-16LE with its mark) reads in the ANSI
// code page and stays Unicode when written.
TEST(ProfileFiles, UnicodeFilesWithAByteOrderMark) {
  test::TestMachine machine;
  const std::string file = "d:\\VELMORA\\hmi_inst.ini";
  // Widens ASCII text to UTF-16LE behind the FF FE mark.
  auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string(1, c) + '\0';
    return out;
  };
  // "Typ" = PROJECT, and a value with an umlaut (U+00FC) and the euro sign
  // (U+20AC, 0x80 in the ANSI code page).
  machine.WriteFile(file, utf16("[GLOBAL]\r\nTyp=PROJECT\r\nName=M") + std::string("\xFC\0", 2) +
                              std::string("\xAC\x20", 2) + utf16("\r\n").substr(2));
  EXPECT_EQ(Get("GLOBAL", "Typ", file), "PROJECT");
  // The UTF-16 euro sign reads back as the single ANSI byte 0x80.
  EXPECT_EQ(Get("GLOBAL", "Name", file), "M\xFC\x80");

  ASSERT_TRUE(WriteString("GLOBAL"s, "Typ"s, "DONE"s, file));
  std::string bytes = machine.ReadFile(file);
  // The rewritten file keeps the mark. Its first 16 bytes after the mark must still be "[GLOBAL]"
  // at two bytes per character.
  ASSERT_EQ(bytes.compare(0, 2, "\xFF\xFE"), 0);
  EXPECT_EQ(bytes.substr(2, 16), utf16("[GLOBAL").substr(2) + std::string("]\0", 2));
  EXPECT_EQ(Get("GLOBAL", "Typ", file), "DONE");
  EXPECT_EQ(Get("GLOBAL", "Name", file), "M\xFC\x80");
}

TEST(ProfileFiles, DeletesAndTheFormsWithoutSection) {
  test::TestMachine machine;
  const std::string file = "d:\\del.ini";
  // Deleting in a missing file leaves an empty file, as on Windows.
  EXPECT_TRUE(WriteString("s"s, "k"s, kNone, file));
  EXPECT_TRUE(machine.Exists(file));
  EXPECT_EQ(machine.ReadFile(file), "");

  machine.WriteFile(file, "[a]\r\nx=1\r\n[s]\r\nk=1\r\n");
  EXPECT_TRUE(WriteString("S"s, kNone, kNone, file));
  EXPECT_EQ(machine.ReadFile(file), "[a]\r\nx=1\r\n");

  SetLastErrorCode(0);
  EXPECT_FALSE(WriteString(kNone, "k"s, "v"s, file));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_TRUE(WriteString(kNone, kNone, kNone, file));  // the flush form
  EXPECT_EQ(machine.ReadFile(file), "[a]\r\nx=1\r\n");
  // The flush form on a file that does not exist succeeds without creating it.
  EXPECT_TRUE(WriteString(kNone, kNone, kNone, "d:\\none.ini"));
  EXPECT_FALSE(machine.Exists("d:\\none.ini"));
}

TEST(ProfileFiles, DamagedFileAndLists) {
  test::TestMachine machine;
  const std::string file = "d:\\bad.ini";
  std::string bytes = "\x00\xff\xfe garbage\r[A]\n\x01=\x02\rk=v\x00tail\n[B] junk\r\n"s;
  bytes += std::string(70000, 'L');
  machine.WriteFile(file, bytes);
  // [A] is found after a CR-only line, and the value of k ends at the NUL.
  EXPECT_EQ(Get("a", "K", file), "v");

  std::string out;
  uint32_t n = GetString(kNone, kNone, "", out, 100, file);
  // n + 1 takes in the list's final NUL.
  EXPECT_EQ(out.substr(0, n + 1), "A\0B\0\0"s);
  n = GetString("a"s, kNone, "", out, 100, file);
  EXPECT_EQ(out.substr(0, n + 1), "\x01\0k\0\0"s);

  // Writing keeps the damaged bytes.
  ASSERT_TRUE(WriteString("b"s, "x"s, "1"s, file));
  std::string after = machine.ReadFile(file);
  // Everything before the run of 70000 'L' bytes must come back byte for byte. The new key in [B]
  // goes after that long line.
  EXPECT_EQ(after.substr(0, bytes.size() - 70000), bytes.substr(0, bytes.size() - 70000));
  EXPECT_EQ(Get("B", "x", file), "1");
}

}  // namespace
}  // namespace zel::profile
