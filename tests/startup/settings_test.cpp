/*
 * Checks the settings layer against a TestMachine file system: ReadIni trims and returns long
 * values whole, ReadIniValue reports empty or missing keys as kNotFound and cuts values to 254
 * characters, and WriteIni and WriteZelIni write into existing folders or layers. It also covers
 * the lookup through the hmi.ini layers under f:\, task numbers from a regie file, the Brevant
 * path from the registry, texts by id and the base version. The fixture resets the shared global
 * State before and after each test and points its LogFile at e:\temp.
 */
#include "startup/settings.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
  }
  void TearDown() override { ResetState(); }
  test::TestMachine machine;
};

TEST_F(SettingsTest, ReadIniTrimsAndGrowsItsBuffer) {
  // A 60000-character value is returned whole by ReadIni, unlike ReadIniValue, which stops at 254.
  std::string big(60000, 'v');
  machine.WriteFile("d:\\a.ini", "[S]\r\nk=  abc  \r\nbig=" + big + "\r\n");
  EXPECT_EQ(ReadIni("S", "k", "", "d:\\a.ini"), "abc");
  EXPECT_EQ(ReadIni("S", "big", "", "d:\\a.ini"), big);
  EXPECT_EQ(ReadIni("S", "none", "dflt", "d:\\a.ini"), "dflt");
  // A missing file gives the default, just as a missing key does.
  EXPECT_EQ(ReadIni("S", "k", "dflt", "d:\\missing.ini"), "dflt");
  // Quotes keep the blanks from the profile rules; only ReadIni trims them.
  machine.WriteFile("d:\\q.ini", "[S]\r\nk=\"  abc  \"\r\n");
  EXPECT_EQ(ReadIni("S", "k", "", "d:\\q.ini"), "abc");
  EXPECT_EQ(ReadIniValue("d:\\q.ini", "S", "k"), "  abc  ");
}

TEST_F(SettingsTest, ReadIniValueMarksEmptyAndMissing) {
  machine.WriteFile("d:\\a.ini", "[S]\r\nempty=\r\nk=v\r\n");
  // An empty value and a missing key both come back as kNotFound, so a caller cannot tell them
  // apart.
  EXPECT_EQ(ReadIniValue("d:\\a.ini", "S", "empty"), kNotFound);
  EXPECT_EQ(ReadIniValue("d:\\a.ini", "S", "missing"), kNotFound);
  EXPECT_EQ(ReadIniValue("d:\\a.ini", "S", "k"), "v");
  std::string longValue(400, 'x');
  machine.WriteFile("d:\\b.ini", "[S]\r\nk=" + longValue + "\r\n");
  EXPECT_EQ(ReadIniValue("d:\\b.ini", "S", "k"), std::string(254, 'x'));
}

TEST_F(SettingsTest, WriteIniWritesABlankForAnEmptyValue) {
  // WriteIni fails while d:\VELMORA does not exist; writing a file into it first creates the
  // folder, and the empty value is then stored as a single blank after "=".
  EXPECT_FALSE(WriteIni("GLOBAL", "Typ", "", "d:\\VELMORA\\hmi_inst.ini"));  // no folder
  machine.WriteFile("d:\\VELMORA\\x", "");
  EXPECT_TRUE(WriteIni("GLOBAL", "Typ", "", "d:\\VELMORA\\hmi_inst.ini"));
  EXPECT_EQ(machine.ReadFile("d:\\VELMORA\\hmi_inst.ini"), "[GLOBAL]\r\nTyp= \r\n");
}

TEST_F(SettingsTest, LayeredLookupSkipsEmptyValues) {
  machine.WriteFile("f:\\user\\hmi.ini", "[ZELNAME]\r\nStartTime=\r\n");
  machine.WriteFile("f:\\oem\\hmi.ini", "[ZELNAME]\r\nStartTime=5\r\n");
  machine.WriteFile("f:\\brevant\\hmi.ini", "[ZELNAME]\r\nStartTime=9\r\nOther=b\r\n");
  EXPECT_EQ(ReadLayeredIni("ZELNAME", "StartTime", "hmi.ini"), "5");
  EXPECT_EQ(ReadLayeredIni("ZELNAME", "Other", "hmi.ini"), "b");
  EXPECT_EQ(ReadLayeredIni("ZELNAME", "Missing", "hmi.ini"), kNotFound);
}

TEST_F(SettingsTest, WriteZelIniTakesTheFirstExistingLayer) {
  // Only an existing zel.ini is written to; no layer file is created.
  WriteZelIni("S", "k", "v");  // none exists: nothing written
  EXPECT_FALSE(machine.Exists("f:\\user\\zel.ini"));
  machine.WriteFile("f:\\zel2\\zel.ini", "[S]\r\n");
  machine.WriteFile("f:\\brevant\\zel.ini", "[S]\r\n");
  // f:\zel2 is taken ahead of f:\brevant, and an empty value is written as "k=" with no blank,
  // unlike WriteIni.
  WriteZelIni("S", "k", "");
  EXPECT_EQ(machine.ReadFile("f:\\zel2\\zel.ini"), "[S]\r\nk=\r\n");
  EXPECT_EQ(machine.ReadFile("f:\\brevant\\zel.ini"), "[S]\r\n");
}

TEST_F(SettingsTest, FindTaskNumber) {
  machine.WriteFile("f:\\oem\\regie.pfd",
                    "[TaskConfiguration]\r\n; taskdock comment\r\nTask2=x\r\n"
                    "Task3 = Name :=taskdock, CmdLine :=\"a\"\r\nTask4=TASKDOCK\r\n");
  // The name after "Name :=" is matched without case, so both spellings give 3; the comment line
  // and Task2 do not match, and an unknown name or a missing file gives -1.
  EXPECT_EQ(FindTaskNumber("taskdock", "f:\\oem\\regie.pfd"), 3);
  EXPECT_EQ(FindTaskNumber("TaskDock", "f:\\oem\\regie.pfd"), 3);
  EXPECT_EQ(FindTaskNumber("panmain", "f:\\oem\\regie.pfd"), -1);
  EXPECT_EQ(FindTaskNumber("taskdock", "f:\\oem\\missing.pfd"), -1);
}

TEST_F(SettingsTest, BrevantPathFromTheRegistry) {
  // With no AppPath value the default "f:\" is returned; a value without a trailing backslash gets
  // one.
  EXPECT_EQ(GetBrevantPath(), "f:\\");
  ASSERT_TRUE(registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "AppPath",
                                    "F:\\Brevant"));
  EXPECT_EQ(GetBrevantPath(), "F:\\Brevant\\");
  registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "AppPath", "g:\\app\\");
  EXPECT_EQ(GetBrevantPath(), "g:\\app\\");
  registry::WriteString(registry::Hive::LocalMachine, kBrevantKey, "AppPath",
                        std::string(300, 'a'));
  EXPECT_EQ(GetBrevantPath(), "f:\\");  // does not fit the read buffer
}

// Txt reads Text<id> from [GLOBAL] of State().LanguageFile and returns the given text when there
// is no file or no such key.
TEST_F(SettingsTest, TextsById) {
  EXPECT_EQ(Txt(982, "New project"), "New project");  // no language file
  machine.WriteFile("d:\\lang\\deu.txt", "[GLOBAL]\r\nText982=Neues Projekt\r\n");
  State().LanguageFile = "d:\\lang\\deu.txt";
  EXPECT_EQ(Txt(982, "New project"), "Neues Projekt");
  EXPECT_EQ(Txt(981, "Do you really want to quit?"), "Do you really want to quit?");
}

TEST_F(SettingsTest, BaseVersionIsTheFirstLine) {
  EXPECT_EQ(ReadBaseVersion(), "");
  // Only the first line is returned, without its CRLF; with no file the result is "", and the file
  // is emptied again at the end.
  machine.WriteFile("c:\\basevers.txt", "V06.02.15\r\nsecond\r\n");
  EXPECT_EQ(ReadBaseVersion(), "V06.02.15");
  machine.WriteFile("c:\\basevers.txt", "");
}

}  // namespace
}  // namespace zel
