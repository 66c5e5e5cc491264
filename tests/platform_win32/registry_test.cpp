// The registry through the Win32 calls, below HKLM\SOFTWARE\Tervane\ZelTest
// (the test machine removes HKLM\SOFTWARE\Tervane before each test).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

using registry::Hive;
using registry::Type;
using registry::Value;

// Every test works below this key, and the fixture's destructor deletes the whole tree again after
// each test.
const char kKey[] = "SOFTWARE\\Tervane\\ZelTest";
const Hive kHive = Hive::LocalMachine;

class RegistryTest : public ::testing::Test {
 protected:
  ~RegistryTest() override { registry::DeleteKeyTree(kHive, kKey); }
  test::TestMachine machine_;
};

// Only the type is set, so the other fields keep Value's defaults. The round-trip test expects a
// read value to carry those same defaults in the fields its type does not use.
Value Make(Type type) {
  Value v;
  v.type = type;
  return v;
}

TEST_F(RegistryTest, ValuesOfEveryTypeRoundTrip) {
  Value text = Make(Type::String);
  text.text = "f:\\Brevant\\ \xe4\xf6\xfc";  // ANSI umlauts
  Value empty = Make(Type::String);
  Value expand = Make(Type::ExpandString);
  expand.text = "%SystemRoot%\\system32";
  Value number = Make(Type::Dword);
  number.number = 0xFFFFFFFFu;
  Value multi = Make(Type::MultiString);
  multi.items = {"192.168.0.10", "", "x"};  // an empty item ends the list when read
  Value noItems = Make(Type::MultiString);
  Value bytes = Make(Type::Binary);
  // The length 4 is given explicitly so the leading zero byte and the embedded one are kept. Built
  // from the bare literal, the string would stop at the first byte and be empty.
  bytes.bytes = std::string("\x00\x01\xff\x00", 4);

  // itemsRead is the list expected back for a multi-string. For every other type, the written
  // items, which are empty, are expected unchanged.
  struct Case {
    const char* name;
    Value value;
    std::vector<std::string> itemsRead;
  } cases[] = {
      {"Text", text, {}},   {"Empty", empty, {}},         {"Expand", expand, {}},
      {"Number", number, {}}, {"Multi", multi, {"192.168.0.10"}}, {"NoItems", noItems, {}},
      {"Bytes", bytes, {}},
  };
  for (const Case& c : cases) {
    // Each case is written and read back under its own value name in the same key, so one loop
    // covers every type.
    ASSERT_TRUE(registry::WriteValue(kHive, kKey, c.name, c.value)) << c.name << LastErrorText();
    Value read;
    ASSERT_TRUE(registry::ReadValue(kHive, kKey, c.name, read)) << c.name << LastErrorText();
    EXPECT_EQ(read.type, c.value.type) << c.name;
    EXPECT_EQ(read.text, c.value.text) << c.name;
    EXPECT_EQ(read.number, c.value.number) << c.name;
    EXPECT_EQ(read.items, c.value.type == Type::MultiString ? c.itemsRead : c.value.items)
        << c.name;
    EXPECT_EQ(read.bytes, c.value.bytes) << c.name;
  }
}

TEST_F(RegistryTest, NamesMatchWithoutRegardToCase) {
  // Both the key path and the value name match in any case. Writing "APPPATH" afterwards replaces
  // the value stored as "AppPath" rather than adding a second value.
  ASSERT_TRUE(registry::WriteString(kHive, kKey, "AppPath", "f:\\"));
  std::string text;
  EXPECT_TRUE(registry::ReadString(kHive, "software\\TERVANE\\zeltest", "APPPATH", text));
  EXPECT_EQ(text, "f:\\");
  ASSERT_TRUE(registry::WriteString(kHive, kKey, "APPPATH", "g:\\"));
  EXPECT_TRUE(registry::ReadString(kHive, kKey, "AppPath", text));
  EXPECT_EQ(text, "g:\\");
}

TEST_F(RegistryTest, ReadStringCutsAtTheFirstNul) {
  Value multi = Make(Type::MultiString);
  multi.items = {"first", "second"};
  ASSERT_TRUE(registry::WriteValue(kHive, kKey, "Multi", multi));
  // The Dword's four bytes, low byte first, read as text that ends at the zero high byte.
  ASSERT_TRUE(registry::WriteDword(kHive, kKey, "Number", 0x00343332));  // "234"
  std::string text;
  ASSERT_TRUE(registry::ReadString(kHive, kKey, "Multi", text));
  EXPECT_EQ(text, "first");
  ASSERT_TRUE(registry::ReadString(kHive, kKey, "Number", text));
  EXPECT_EQ(text, "234");
}

// The last argument is a buffer size that counts the terminating NUL. Eight characters plus the
// NUL need 9, so 9 succeeds, while 8 fails with more-data for both ReadString and ReadValue.
TEST_F(RegistryTest, TooLongValueFailsLikeAFixedBuffer) {
  ASSERT_TRUE(registry::WriteString(kHive, kKey, "AppPath", "f:\\abcde"));  // 8 + NUL
  std::string text;
  EXPECT_TRUE(registry::ReadString(kHive, kKey, "AppPath", text, 9)) << LastErrorText();
  EXPECT_EQ(text, "f:\\abcde");
  EXPECT_FALSE(registry::ReadString(kHive, kKey, "AppPath", text, 8));
  EXPECT_EQ(LastErrorCode(), kErrMoreData);
  Value v;
  EXPECT_FALSE(registry::ReadValue(kHive, kKey, "AppPath", v, 8));
  EXPECT_EQ(LastErrorCode(), kErrMoreData);
  EXPECT_TRUE(registry::ReadValue(kHive, kKey, "AppPath", v, 255));
  EXPECT_EQ(v.text, "f:\\abcde");

  std::string longText(5000, 'q');  // beyond any first guess of a buffer
  ASSERT_TRUE(registry::WriteString(kHive, kKey, "Long", longText));
  // With no size given, the read grows until the whole 5000-character value fits.
  EXPECT_TRUE(registry::ReadString(kHive, kKey, "Long", text));
  EXPECT_EQ(text, longText);
}

// The order matters. First the key is missing, then only the value is missing after CreateKey, and
// each case must report file-not-found. Deleting a value also gives file-not-found, whether the
// value or its key is absent.
TEST_F(RegistryTest, MissingKeysAndValues) {
  std::string text;
  EXPECT_FALSE(registry::KeyExists(kHive, kKey));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(registry::ReadString(kHive, kKey, "AppPath", text));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  ASSERT_TRUE(registry::CreateKey(kHive, kKey));
  EXPECT_FALSE(registry::ReadString(kHive, kKey, "AppPath", text));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(registry::DeleteValue(kHive, kKey, "AppPath"));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(registry::DeleteValue(kHive, std::string(kKey) + "\\None", "AppPath"));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(RegistryTest, CreateKeyMakesTheParentsAndDeleteValueRemovesOne) {
  std::string deep = std::string(kKey) + "\\A\\B\\C";
  // The intermediate keys A and B are created along the way, and a second CreateKey on the
  // existing key also succeeds.
  ASSERT_TRUE(registry::CreateKey(kHive, deep)) << LastErrorText();
  EXPECT_TRUE(registry::KeyExists(kHive, std::string(kKey) + "\\A"));
  EXPECT_TRUE(registry::KeyExists(kHive, deep));
  EXPECT_TRUE(registry::CreateKey(kHive, deep));  // existing key: fine

  ASSERT_TRUE(registry::WriteString(kHive, deep, "One", "1"));
  ASSERT_TRUE(registry::WriteString(kHive, deep, "Two", "2"));
  EXPECT_TRUE(registry::DeleteValue(kHive, deep, "One")) << LastErrorText();
  std::string text;
  EXPECT_FALSE(registry::ReadString(kHive, deep, "One", text));
  EXPECT_TRUE(registry::ReadString(kHive, deep, "Two", text));
}

TEST_F(RegistryTest, EnumSubKeyGoesInNameOrderThenNoMoreItems) {
  // Windows keeps subkeys sorted by name without regard to case, whatever
  // the order of creation.
  for (const char* name : {"WinCC", "Brevant", "alpha", "Zeta", "10", "2"})
    ASSERT_TRUE(registry::CreateKey(kHive, std::string(kKey) + "\\" + name + "\\Inner"));
  std::vector<std::string> names;
  std::string name;
  uint32_t index = 0;
  while (registry::EnumSubKey(kHive, kKey, index, name)) {
    names.push_back(name);
    // Guards against an endless loop if the end were never reported. Six subkeys are expected, so
    // a limit of 10 is never reached.
    ASSERT_LT(++index, 10u);
  }
  // The end of the enumeration shows up as a false return with no-more-items, not as a separate
  // error.
  EXPECT_EQ(LastErrorCode(), kErrNoMoreItems);
  // Names compare character by character without regard to case, so "10" comes before "2" and
  // "alpha" comes before the capitalised names.
  EXPECT_EQ(names, (std::vector<std::string>{"10", "2", "alpha", "Brevant", "WinCC", "Zeta"}));
  EXPECT_FALSE(registry::EnumSubKey(kHive, std::string(kKey) + "\\None", 0, name));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(RegistryTest, DeleteKeyTreeRemovesEverythingBelowAndNothingBeside) {
  std::string base = std::string(kKey) + "\\Maldero";
  for (const char* sub : {"\\VELMORA\\Install\\Languages", "\\VELMORA\\Version", "\\Other"})
    ASSERT_TRUE(registry::WriteString(kHive, base + sub, "Value", "x"));
  ASSERT_TRUE(registry::WriteString(kHive, base + "\\VELMORA", "Path", "f:\\"));

  // The path is given in another case and must still match. The whole subtree goes, with its
  // nested keys and their values, while the sibling Other and the parent stay.
  EXPECT_TRUE(registry::DeleteKeyTree(kHive, base + "\\velmora")) << LastErrorText();
  EXPECT_FALSE(registry::KeyExists(kHive, base + "\\VELMORA"));
  EXPECT_TRUE(registry::KeyExists(kHive, base + "\\Other"));
  EXPECT_TRUE(registry::KeyExists(kHive, base));

  // Deleting a second time fails with file-not-found.
  EXPECT_FALSE(registry::DeleteKeyTree(kHive, base + "\\VELMORA"));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  // Never the hive itself.
  EXPECT_FALSE(registry::DeleteKeyTree(kHive, ""));
  EXPECT_EQ(LastErrorCode(), kErrInvalidParameter);
  // A lone backslash is refused too. The check on SOFTWARE confirms that the hive's top keys
  // survived both attempts.
  EXPECT_FALSE(registry::DeleteKeyTree(kHive, "\\"));
  EXPECT_TRUE(registry::KeyExists(kHive, "SOFTWARE"));
}

TEST_F(RegistryTest, CurrentUserHiveIsSeparate) {
  ASSERT_TRUE(registry::WriteString(Hive::CurrentUser, kKey, "Where", "user"));
  std::string text;
  EXPECT_FALSE(registry::ReadString(kHive, kKey, "Where", text));
  EXPECT_TRUE(registry::ReadString(Hive::CurrentUser, kKey, "Where", text));
  EXPECT_EQ(text, "user");
  // The destructor cleans only the local-machine key, so this test removes its current-user keys
  // itself.
  EXPECT_TRUE(registry::DeleteKeyTree(Hive::CurrentUser, "SOFTWARE\\Tervane"));
}

}  // namespace
}  // namespace zel
