// The softkey check after a transfer: screens of the project's screen list
// whose softkey definitions the panel cannot offer are listed and removed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "project/copy_dlg.h"
#include "tests/project/project_fixture.h"

namespace zel {
namespace {

const char kO[] = "e:\\stage\\oem\\";
const char kL[] = "e:\\stage\\oem\\language\\";
const char kMdi[] = "d:\\proj\\hmi.mdi";

class SoftkeyTest : public test::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // The staged language folder exists after every transfer.
    machine.WriteFile(std::string(kL) + "x", "");
    files::DeleteFile(std::string(kL) + "x");
  }
  void Zus(const std::string& text) { machine.WriteFile(std::string(kO) + "hmi\\hmi.zus", text); }
  std::string ZusNow() { return machine.ReadFile(std::string(kO) + "hmi\\hmi.zus"); }
  void Languages(const std::string& list) {
    machine.WriteFile(std::string(kO) + "hmi\\prefs.ini",
                      "[GLOBAL]\r\nSprachkennungen=" + list + "\r\n");
  }
  void Check(const std::string& mdi) {
    machine.WriteFile(kMdi, mdi);
    CheckSoftkeyScreens(kO, ProgressDialog(), kL, kMdi);
  }
  std::vector<std::string> Items() { return ProgressDialog().ListItems(); }
  bool ListShown() { return ProgressDialog().GetBool("List1", "Visible"); }
};

const char kZus[] =
    "[010] \"Main\" 0\r\n"
    "Key=1\r\n"
    "[023] \"ToolList\" 5\r\n"
    "Key=2\r\n"
    "Key=3\r\n"
    "[024] \"Palette\"\r\n"
    "Key=4\r\n";

struct Case {
  const char* name;
  const char* mdi;
  const char* zus;
  std::vector<std::string> items;
  bool shown;
  const char* zusAfter;  // nullptr: untouched
};

TEST_F(SoftkeyTest, ScreensWithSoftkeySectionsAreListedAndRemoved) {
  Languages("gr uk");
  const Case cases[] = {
      {"one screen, ignoring case", "S\"toollist\",1\r\n", kZus,
       {"Softkey23 \"toollist\" is not supported in Ferrovan"}, true,
       "[010] \"Main\" 0\r\nKey=1\r\n[024] \"Palette\"\r\nKey=4\r\n\r\n"},
      {"the last section up to the end", "S\"Palette\"\r\n", kZus,
       {"Softkey24 \"Palette\" is not supported in Ferrovan"}, true,
       "[010] \"Main\" 0\r\nKey=1\r\n[023] \"ToolList\" 5\r\nKey=2\r\nKey=3\r\n\r\n"},
      // "Tool" and "ToolList" both match the ToolList section: the first
      // removes it, the second finds nothing more.
      {"two screens, one section", "S\"Tool\"\r\nS\"ToolList\"\r\n", kZus,
       {"Softkey23 \"Tool\" is not supported in Ferrovan"}, true,
       "[010] \"Main\" 0\r\nKey=1\r\n[024] \"Palette\"\r\nKey=4\r\n\r\n\r\n"},
      {"no S lines", "X\"ToolList\"\r\ns\"ToolList\"\r\n\r\n", kZus, {}, false, nullptr},
      {"screen without section", "S\"Werkzeug\"\r\n", kZus, {}, false,
       "[010] \"Main\" 0\r\nKey=1\r\n[023] \"ToolList\" 5\r\nKey=2\r\nKey=3\r\n[024] "
       "\"Palette\"\r\nKey=4\r\n\r\n"},
      {"empty screen name", "S\"\"\r\n", kZus, {}, false, nullptr},
      // Malformed definitions: a matching line without a number in brackets
      // is an error of that screen; the file stays as it was.
      {"no brackets", "S\"ToolList\"\r\n", "ToolList=5\r\n[024] \"Palette\"\r\n", {"fehler"},
       false, nullptr},
      {"brackets the wrong way", "S\"ToolList\"\r\n", "]023[ \"ToolList\"\r\n", {"fehler"}, false,
       nullptr},
      {"no number", "S\"ToolList\"\r\n", "[abc] \"ToolList\"\r\nKey=1\r\n[024] \"P\"\r\n",
       {"Softkey0 \"ToolList\" is not supported in Ferrovan"}, true, "[024] \"P\"\r\n\r\n"},
      // A screen line without its closing quote ends the whole check.
      {"unterminated name", "S\"Palette\r\nS\"ToolList\"\r\n", kZus, {}, false, nullptr},
      {"too short", "S\r\nS\"ToolList\"\r\n", kZus, {}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgressDialog();
    Zus(c.zus);
    Check(c.mdi);
    EXPECT_EQ(Items(), c.items);
    EXPECT_EQ(ListShown(), c.shown);
    EXPECT_EQ(ZusNow(), c.zusAfter ? c.zusAfter : c.zus);
  }
}

TEST_F(SoftkeyTest, RemovedSoftkeysLoseTheirTextInEveryLanguage) {
  machine.WriteFile(std::string(kL) + "sk_gr.txt", "[GLOBAL]\r\nSK_H23=Werkzeuge\r\nSK_H11=A\r\n");
  Zus(kZus);
  Languages("gr uk");
  Check("S\"ToolList\"\r\nS\"Palette\"\r\n");
  EXPECT_EQ(machine.ReadFile(std::string(kL) + "sk_gr.txt"),
            "[GLOBAL]\r\nSK_H23=\r\nSK_H11=A\r\nSK_H24=\r\n");
  EXPECT_EQ(machine.ReadFile(std::string(kL) + "Sk_uk.txt"), "[Global]\r\nSK_H23=\r\nSK_H24=\r\n");
  EXPECT_EQ(Items().size(), 2u);
}

TEST_F(SoftkeyTest, LanguageCodesThatAreNoFileNamesWriteNothing) {
  Zus(kZus);
  Languages("..\\..\\..\\PWNED gr c:\\x uk/.. .. \\\\host\\s\\y");
  Check("S\"Palette\"\r\n");
  EXPECT_EQ(Items(), std::vector<std::string>{"Softkey24 \"Palette\" is not supported in Ferrovan"});
  // Only the staged folders and the one text file of a real code.
  EXPECT_EQ(test::Tree("e:\\stage"),
            (std::set<std::string>{"oem\\", "oem\\hmi\\", "oem\\hmi\\hmi.zus", "oem\\hmi\\prefs.ini",
                                   "oem\\language\\", "oem\\language\\sk_gr.txt"}));
}

TEST_F(SoftkeyTest, EmptyLanguageListRemovesButWritesNoTextFile) {
  Zus(kZus);
  Languages("");
  Check("S\"Palette\"\r\n");
  EXPECT_EQ(Items(), std::vector<std::string>{"Softkey24 \"Palette\" is not supported in Ferrovan"});
  EXPECT_TRUE(test::Tree(kL).empty());
}

TEST_F(SoftkeyTest, MissingFilesEndTheCheckOrMarkTheScreen) {
  // No screen list: nothing happens.
  Zus(kZus);
  CheckSoftkeyScreens(kO, ProgressDialog(), kL, "d:\\proj\\missing.mdi");
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(ZusNow(), kZus);
  // No definitions: each screen is marked, the list stays hidden.
  machine.WriteFile(kMdi, "S\"A\"\r\nS\"B\"\r\n");
  CheckSoftkeyScreens("e:\\nothing\\", ProgressDialog(), kL, kMdi);
  EXPECT_EQ(Items(), (std::vector<std::string>{"fehler", "fehler"}));
  EXPECT_FALSE(ListShown());
}

}  // namespace
}  // namespace zel
