/*
 * Tests the world registry, which is kept as a REGEDIT4 text file, registry.reg, in the world
 * folder, together with the regfile parser and serializer behind it. Values written through
 * WriteString, WriteDword and WriteValue must appear in regedit syntax and read back with their
 * type and content. Names match without case, missing keys give file-not-found, and fixed-size
 * reads fail with more-data. .reg files in REGEDIT4 or UTF-16 version 5 form are imported whole or
 * not at all, and two forked writers must lose no values.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/posix/regfile.h"
#include "platform/posix/world.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::registry {
namespace {

// Key path used by most tests; it has no leading backslash, which would give bad pathname.
const char kBrevant[] = "SOFTWARE\\Tervane\\MALDERO\\Brevant";
const Hive LM = Hive::LocalMachine;

// Reads the file straight from the host, bypassing the registry calls, so tests see the exact
// serialized text.
std::string RegistryText() { return test::ReadHost(world::Folder() + "/registry.reg"); }

class Registry : public ::testing::Test {
 protected:
  test::TestMachine machine;
};

TEST_F(Registry, ValuesOfEveryTypeSurviveTheFile) {
  Value multi;
  multi.type = Type::MultiString;
  multi.items = {"192.168.0.10", "", "ignored after an empty item"};
  Value expand;
  expand.type = Type::ExpandString;
  expand.text = "%SystemRoot%\\system32";
  Value binary;
  binary.type = Type::Binary;
  // The explicit length of 4 keeps the leading NUL byte.
  binary.bytes = std::string("\x00\x01\xff\x7f", 4);
  Value lines;
  lines.type = Type::String;
  lines.text = "two\r\nlines";

  ASSERT_TRUE(WriteString(LM, kBrevant, "AppPath", "F:\\Brevant \"quoted\""));
  ASSERT_TRUE(WriteDword(LM, kBrevant, "Count", 10));
  ASSERT_TRUE(WriteValue(LM, kBrevant, "IPAddress", multi));
  ASSERT_TRUE(WriteValue(LM, kBrevant, "Path", expand));
  ASSERT_TRUE(WriteValue(LM, kBrevant, "Blob", binary));
  ASSERT_TRUE(WriteValue(LM, kBrevant, "Lines", lines));
  // An empty value name stands for the key's default value, which is written as @.
  ASSERT_TRUE(WriteString(LM, kBrevant, "", "default"));

  const std::string text = RegistryText();
  // rfind with position 0 checks a prefix: the file begins with REGEDIT4 and a blank line, both
  // ending in CR LF.
  EXPECT_EQ(text.rfind("REGEDIT4\r\n\r\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tervane\\MALDERO\\Brevant]\r\n"),
            std::string::npos);
  // Backslashes are doubled and quotes are escaped with a backslash inside quoted strings.
  EXPECT_NE(text.find("\"AppPath\"=\"F:\\\\Brevant \\\"quoted\\\"\"\r\n"), std::string::npos);
  // Dwords are written as 8 lower-case hex digits, so 10 becomes 0000000a.
  EXPECT_NE(text.find("\"Count\"=dword:0000000a\r\n"), std::string::npos);
  // Multi-strings are written as hex(7) bytes, so "192." becomes 31,39,32,2e.
  EXPECT_NE(text.find("\"IPAddress\"=hex(7):31,39,32,2e"), std::string::npos);
  EXPECT_NE(text.find("@=\"default\""), std::string::npos);

  Value v;
  ASSERT_TRUE(ReadValue(LM, kBrevant, "AppPath", v));
  EXPECT_EQ(v.type, Type::String);
  EXPECT_EQ(v.text, "F:\\Brevant \"quoted\"");
  ASSERT_TRUE(ReadValue(LM, kBrevant, "Count", v));
  EXPECT_EQ(v.type, Type::Dword);
  EXPECT_EQ(v.number, 10u);
  ASSERT_TRUE(ReadValue(LM, kBrevant, "IPAddress", v));
  EXPECT_EQ(v.type, Type::MultiString);
  EXPECT_EQ(v.items, std::vector<std::string>{"192.168.0.10"});
  ASSERT_TRUE(ReadValue(LM, kBrevant, "Path", v));
  EXPECT_EQ(v.type, Type::ExpandString);
  EXPECT_EQ(v.text, expand.text);
  ASSERT_TRUE(ReadValue(LM, kBrevant, "Blob", v));
  EXPECT_EQ(v.type, Type::Binary);
  EXPECT_EQ(v.bytes, binary.bytes);
  ASSERT_TRUE(ReadValue(LM, kBrevant, "Lines", v));
  EXPECT_EQ(v.text, "two\r\nlines");
  std::string s;
  ASSERT_TRUE(ReadString(LM, kBrevant, "", s));
  EXPECT_EQ(s, "default");

  // Writing the file back from what was read changes nothing.
  regfile::Tree tree;
  // Parsing the file and serializing it again must reproduce it byte for byte.
  ASSERT_TRUE(regfile::Apply(text, tree));
  EXPECT_EQ(regfile::Serialize(tree), text);
}

TEST_F(Registry, NamesMatchWithoutCase) {
  ASSERT_TRUE(WriteString(LM, kBrevant, "Version", "06.02.15"));
  std::string s;
  // Different case and a trailing backslash still find the key and the value.
  ASSERT_TRUE(ReadString(LM, "software\\TERVANE\\maldero\\brevant\\", "VERSION", s));
  EXPECT_EQ(s, "06.02.15");
  ASSERT_TRUE(WriteString(LM, "SOFTWARE\\tervane\\Maldero\\BREVANT", "version", "06.03.00"));
  ASSERT_TRUE(ReadString(LM, kBrevant, "Version", s));
  EXPECT_EQ(s, "06.03.00");
  // The write through "version" updated the existing value, so the file keeps only the spelling
  // "Version".
  EXPECT_EQ(RegistryText().find("version"), std::string::npos) << "one value, first spelling kept";
}

TEST_F(Registry, MissingKeysAndValuesAreFileNotFound) {
  std::string s;
  EXPECT_FALSE(ReadString(LM, kBrevant, "AppPath", s));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(KeyExists(LM, kBrevant));
  ASSERT_TRUE(CreateKey(LM, kBrevant));
  // Creating a deep key also creates every parent along its path.
  EXPECT_TRUE(KeyExists(LM, "SOFTWARE\\Tervane"));
  EXPECT_FALSE(ReadString(LM, kBrevant, "AppPath", s));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(DeleteValue(LM, kBrevant, "AppPath"));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(KeyExists(LM, "\\SOFTWARE"));
  EXPECT_EQ(LastErrorCode(), kErrBadPathname);
  EXPECT_FALSE(KeyExists(Hive::CurrentUser, kBrevant));
}

TEST_F(Registry, SubkeysEnumerateInNameOrderWithoutCase) {
  for (const char* k : {"Zeta", "alpha", "Mid"})
    ASSERT_TRUE(CreateKey(LM, std::string("SOFTWARE\\Order\\") + k));
  // ALPHA matches the existing alpha, so this level still has three subkeys.
  ASSERT_TRUE(CreateKey(LM, "SOFTWARE\\Order\\ALPHA\\Inner"));  // no new key at this level
  std::vector<std::string> names;
  std::string name;
  // Indexes upward until the call fails; the last failure must be no-more-items, not
  // file-not-found.
  for (uint32_t i = 0; EnumSubKey(LM, "SOFTWARE\\Order", i, name); ++i) names.push_back(name);
  EXPECT_EQ(LastErrorCode(), kErrNoMoreItems);
  // Subkeys sort without case but keep their own spelling.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Mid", "Zeta"}));
  EXPECT_FALSE(EnumSubKey(LM, "SOFTWARE\\NoSuchKey", 0, name));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(Registry, DeleteKeyTreeTakesAllSubkeys) {
  ASSERT_TRUE(WriteString(LM, "SOFTWARE\\Tervane\\A\\B\\C", "v", "1"));
  ASSERT_TRUE(WriteString(LM, "SOFTWARE\\Tervane\\Keep", "v", "2"));
  ASSERT_TRUE(DeleteKeyTree(LM, "software\\tervane\\a"));
  EXPECT_FALSE(KeyExists(LM, "SOFTWARE\\Tervane\\A"));
  EXPECT_FALSE(KeyExists(LM, "SOFTWARE\\Tervane\\A\\B\\C"));
  EXPECT_TRUE(KeyExists(LM, "SOFTWARE\\Tervane\\Keep"));
  EXPECT_FALSE(DeleteKeyTree(LM, "SOFTWARE\\Tervane\\A"));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_EQ(RegistryText().find("\\A\\B"), std::string::npos);

  // The value name "V" matches "v" without case.
  ASSERT_TRUE(DeleteValue(LM, "SOFTWARE\\Tervane\\Keep", "V"));
  Value v;
  EXPECT_FALSE(ReadValue(LM, "SOFTWARE\\Tervane\\Keep", "v", v));
}

TEST_F(Registry, FixedBufferReadsFailWithMoreData) {
  ASSERT_TRUE(WriteString(LM, kBrevant, "Short", "abcd"));
  ASSERT_TRUE(WriteString(LM, kBrevant, "Long", std::string(300, 'x')));
  Value multi;
  multi.type = Type::MultiString;
  multi.items = {"ab", "cd"};  // "ab\0cd\0\0": 7 characters
  ASSERT_TRUE(WriteValue(LM, kBrevant, "Multi", multi));
  std::string s;
  // The size limit counts the terminating character: "abcd" needs 5, and 4 fails with more-data.
  EXPECT_TRUE(ReadString(LM, kBrevant, "Short", s, 5));
  EXPECT_EQ(s, "abcd");
  EXPECT_FALSE(ReadString(LM, kBrevant, "Short", s, 4));
  EXPECT_EQ(LastErrorCode(), kErrMoreData);
  EXPECT_FALSE(ReadString(LM, kBrevant, "Long", s, 255));
  EXPECT_EQ(LastErrorCode(), kErrMoreData);
  EXPECT_TRUE(ReadString(LM, kBrevant, "Long", s));
  EXPECT_EQ(s.size(), 300u);
  Value v;
  // The multi-string needs 7 characters ("ab\0cd\0\0"), so 6 fails.
  EXPECT_TRUE(ReadValue(LM, kBrevant, "Multi", v, 7));
  EXPECT_FALSE(ReadValue(LM, kBrevant, "Multi", v, 6));
  EXPECT_EQ(LastErrorCode(), kErrMoreData);
}

TEST_F(Registry, ClassesRootIsPartOfLocalMachine) {
  // ClassesRoot writes land under SOFTWARE\Classes of the local machine.
  ASSERT_TRUE(WriteString(Hive::ClassesRoot, ".zel", "", "ZelFile"));
  std::string s;
  ASSERT_TRUE(ReadString(LM, "SOFTWARE\\Classes\\.zel", "", s));
  EXPECT_EQ(s, "ZelFile");
}

TEST_F(Registry, ImportsRegedit4Files) {
  ASSERT_TRUE(WriteString(LM, "SOFTWARE\\Old\\Sub", "x", "1"));
  ASSERT_TRUE(WriteString(LM, kBrevant, "Gone", "1"));
  // This file covers a comment, an escaped backslash, a value removal (=-), a dword, a hex(7)
  // continued onto the next line by a trailing backslash, a default value, a key removal ([-...])
  // and a HKEY_CLASSES_ROOT key.
  machine.WriteFile("d:\\setup\\brevant.reg",
                    "REGEDIT4\r\n"
                    "\r\n"
                    "; comment\r\n"
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tervane\\MALDERO\\Brevant]\r\n"
                    "\"AppPath\"=\"f:\\\\\"\r\n"
                    "\"Gone\"=-\r\n"
                    "\"Flags\"=dword:00000003\r\n"
                    "\"List\"=hex(7):61,00,62,\\\r\n"
                    "  63,00,00\r\n"
                    "@=\"Brevant\"\r\n"
                    "\r\n"
                    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
                    "\r\n"
                    "[HKEY_CLASSES_ROOT\\CLSID\\{1}]\r\n"
                    "@=\"component\"\r\n");
  ASSERT_TRUE(world::ImportRegFile("D:\\SETUP\\brevant.reg"));
  std::string s;
  ASSERT_TRUE(ReadString(LM, kBrevant, "AppPath", s));
  EXPECT_EQ(s, "f:\\");
  EXPECT_FALSE(ReadString(LM, kBrevant, "Gone", s));
  Value v;
  ASSERT_TRUE(ReadValue(LM, kBrevant, "Flags", v));
  EXPECT_EQ(v.number, 3u);
  ASSERT_TRUE(ReadValue(LM, kBrevant, "List", v));
  // The bytes 61 00 62 63 00 00 give "a" and "bc"; the continuation joins 62 to 63 within one
  // item.
  EXPECT_EQ(v.items, (std::vector<std::string>{"a", "bc"}));
  ASSERT_TRUE(ReadString(LM, kBrevant, "", s));
  EXPECT_EQ(s, "Brevant");
  EXPECT_FALSE(KeyExists(LM, "SOFTWARE\\Old"));
  ASSERT_TRUE(ReadString(Hive::ClassesRoot, "CLSID\\{1}", "", s));
  EXPECT_EQ(s, "component");
}

TEST_F(Registry, ImportsUnicodeVersion5Files) {
  // In version 5 files hex(7) and hex(2) are UTF-16LE: 61 00 00 00 fc 00 00 00 00 00 is "a", "ü"
  // and the end, and 25 00 54 00 25 00 00 00 is "%T%".
  std::string utf8 =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tervane\\Unicode]\r\n"
      "\"Name\"=\"Gr\xC3\xBC\xC3\x9F"
      "e\"\r\n"
      "\"Multi\"=hex(7):61,00,00,00,fc,00,00,00,00,00\r\n"
      "\"Expand\"=hex(2):25,00,54,00,25,00,00,00\r\n";
  // As regedit writes it: UTF-16LE with a byte-order mark (the text is ASCII
  // apart from the two letters, which are written as their code points).
  std::string bytes = "\xFF\xFE";
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = c;
    // The only lead byte here is 0xC3, whose two-byte sequences encode U+00C0 to U+00FF, so the
    // code point is 0xC0 plus the continuation's low six bits; C3 BC gives 0xFC, and C3 9F gives
    // 0xDF.
    if (c == 0xC3) cp = 0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    // Each code point is written as two little-endian bytes after the FF FE byte-order mark.
    bytes += static_cast<char>(cp & 0xFF);
    bytes += static_cast<char>(cp >> 8);
  }
  std::string host = test::HostOf("d:\\u.reg");
  test::WriteHost(host, bytes);
  ASSERT_TRUE(world::ImportRegFile(host));
  std::string s;
  ASSERT_TRUE(ReadString(LM, "SOFTWARE\\Tervane\\Unicode", "Name", s));
  // Read back as single bytes, ü is 0xFC and ß is 0xDF.
  EXPECT_EQ(s,
            "Gr\xFC\xDF"
            "e");
  Value v;
  ASSERT_TRUE(ReadValue(LM, "SOFTWARE\\Tervane\\Unicode", "Multi", v));
  EXPECT_EQ(v.items, (std::vector<std::string>{"a", "\xFC"}));
  ASSERT_TRUE(ReadValue(LM, "SOFTWARE\\Tervane\\Unicode", "Expand", v));
  EXPECT_EQ(v.type, Type::ExpandString);
  EXPECT_EQ(v.text, "%T%");
}

TEST_F(Registry, BadFilesLeaveTheRegistryAlone) {
  ASSERT_TRUE(WriteString(LM, kBrevant, "AppPath", "f:\\"));
  const std::string before = RegistryText();
  // A file without a header line is invalid data, and nothing from it is applied.
  machine.WriteFile("d:\\bad.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"a\"=\"b\"\r\n");
  EXPECT_FALSE(world::ImportRegFile("d:\\bad.reg"));
  EXPECT_EQ(LastErrorCode(), kErrInvalidData);
  EXPECT_FALSE(world::ImportRegFile("d:\\missing.reg"));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  // Neither failed import changed the registry file.
  EXPECT_EQ(RegistryText(), before);

  // A registry file that is no registry file is not overwritten.
  test::WriteHost(world::Folder() + "/registry.reg", "garbage");
  // A write refuses to replace a file it cannot parse, so "garbage" stays in place.
  EXPECT_FALSE(WriteString(LM, kBrevant, "AppPath", "x"));
  EXPECT_EQ(LastErrorCode(), kErrInvalidData);
  EXPECT_EQ(RegistryText(), "garbage");
}

TEST_F(Registry, ProcessesSharingTheWorldLoseNoChanges) {
  // Two children each write 25 dwords to the same key at the same time; the parent then expects
  // all 50, so neither child may overwrite the other's additions to the file.
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      bool ok = true;
      for (uint32_t i = 0; i < 25; ++i)
        ok = WriteDword(LM, "SOFTWARE\\Shared", "c" + std::to_string(c) + "_" + std::to_string(i),
                        i) &&
             ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child exits with 0 only when every one of its writes returned true.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int c = 0; c < 2; ++c) {
    for (uint32_t i = 0; i < 25; ++i) {
      Value v;
      EXPECT_TRUE(
          ReadValue(LM, "SOFTWARE\\Shared", "c" + std::to_string(c) + "_" + std::to_string(i), v));
      EXPECT_EQ(v.number, i);
    }
  }
}

TEST(RegFile, MalformedLinesAreSkipped) {
  regfile::Tree tree;
  // Skipped: a value before any key, a key of an unknown hive with its values, a bad dword, hex
  // with an empty byte, an unterminated string and a line without =; Apply still returns true.
  ASSERT_TRUE(
      regfile::Apply("REGEDIT4\n"
                     "\"orphan\"=\"before any key\"\n"
                     "[HKEY_NOWHERE\\X]\n"
                     "\"lost\"=\"unknown hive\"\n"
                     "[HKEY_LOCAL_MACHINE\\K]\n"
                     "\"bad\"=dword:xyz\n"
                     "\"badhex\"=hex:1,,2\n"
                     "\"unterminated\"=\"abc\n"
                     "noequals\n"
                     "\"good\"=\"yes\"\n",
                     tree));
  regfile::Key* k = tree.Find({"HKEY_LOCAL_MACHINE", "K"});
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->values.size(), 1u);
  EXPECT_EQ(k->values[0].first, "good");
  // HKEY_NOWHERE created no root key, so only HKEY_LOCAL_MACHINE is there.
  EXPECT_EQ(tree.root.subkeys.size(), 1u);
}

TEST(RegFile, RemovalsKeepTheOrderAndTheLookupsRight) {
  regfile::Tree tree;
  // Values a,B,c,d; "A"=- drops a; b replaces B in place and keeps the spelling B; e is appended;
  // "C"=- drops c; a returns at the end, giving B,d,e,a. Subkeys One,Two,Three lose two, Two is
  // appended again, and ONE goes, leaving Three,Two.
  ASSERT_TRUE(regfile::Apply("REGEDIT4\n"
                             "[HKEY_LOCAL_MACHINE\\K\\One]\n[HKEY_LOCAL_MACHINE\\K\\Two]\n"
                             "[HKEY_LOCAL_MACHINE\\K\\Three]\n"
                             "[HKEY_LOCAL_MACHINE\\K]\n"
                             "\"a\"=\"1\"\n\"B\"=\"2\"\n\"c\"=\"3\"\n\"d\"=\"4\"\n"
                             "\"A\"=-\n\"b\"=\"two\"\n\"e\"=\"5\"\n\"C\"=-\n\"a\"=\"again\"\n"
                             "[-HKEY_LOCAL_MACHINE\\K\\two]\n[HKEY_LOCAL_MACHINE\\K\\Two]\n"
                             "[-HKEY_LOCAL_MACHINE\\K\\ONE]\n",
                             tree));
  regfile::Key* k = tree.Find({"HKEY_LOCAL_MACHINE", "K"});
  ASSERT_NE(k, nullptr);
  std::vector<std::string> names, texts, subkeys;
  for (const auto& [name, value] : k->values) {
    names.push_back(name);
    texts.push_back(value.text);
  }
  for (const auto& sub : k->subkeys) subkeys.push_back(sub->name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "d", "e", "a"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"two", "4", "5", "again"}));
  EXPECT_EQ(subkeys, (std::vector<std::string>{"Three", "Two"}));
  // Lookups must still find every value after the removals have shifted positions.
  for (const char* name : {"b", "D", "E", "A"}) {
    const Value* v = k->FindValue(name);
    ASSERT_NE(v, nullptr) << name;
  }
  EXPECT_EQ(k->FindValue("c"), nullptr);
  EXPECT_EQ(k->FindValue("a")->text, "again");
  EXPECT_EQ(k->Find("three")->name, "Three");
  EXPECT_EQ(k->Find("one"), nullptr);
}

}  // namespace
}  // namespace zel::registry
