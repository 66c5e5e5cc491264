/*
 * Tests SetDisableKeyHigh, which rewrites a named task's entry in the regie task files under
 * f:\oem. It chooses a runtime from registry keys and from whether pro.fwx exists. The fixture
 * writes regie.ini with three tasks and regie.pfd with only the taskdock entry, both built from
 * kDockEntry. Each test then adds registry values and compares the Task lines that Entry reads
 * back. AdjustTaskEntry is also checked alone with a fixed VisualisationRuntime.
 */
#include "registry/key_config.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/registry.h"
#include "startup/globals.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

using registry::Hive;

// This is the taskdock entry before any change. The tests expect its DisableKeysHigh, CmdLine and
// ClassName to be replaced, while Name and Prio stay as they are.
const char* const kDockEntry =
    "Name :=taskdock, DisableKeysHigh :=7, CmdLine :=\"c:\\\\old\\\\run.exe x\", "
    "ClassName :=\"Old\", Prio :=3";

class KeyConfigTest : public ::testing::Test {
 protected:
  // EmptyInstallFolderAndMissingVersion calls this again for each case, so it has to rebuild both
  // files from scratch each time.
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    machine.WriteFile("f:\\oem\\regie.ini",
                      std::string("[TaskConfiguration]\r\nTask1=Name :=brevant\r\n"
                                  "Task2=Name :=panmain, DisableKeysHigh :=1, CmdLine :=\"p\", "
                                  "ClassName :=\"P\", X :=1\r\nTask4=") +
                          kDockEntry + "\r\n");
    machine.WriteFile("f:\\oem\\regie.pfd",
                      std::string("[TaskConfiguration]\r\nTask4=") + kDockEntry + "\r\n");
  }
  // Registers a Vistrel runtime under the given year and version with a fixed Destination Path,
  // and the expected command line then names that path.
  void AddVistrel(const std::string& year, const std::string& version) {
    registry::WriteString(Hive::LocalMachine,
                          "SOFTWARE\\Tervane\\Vistrel " + year + " Runtime\\" + version,
                          "Destination Path", "C:\\Programme\\Vistrel");
  }
  // Takes the first occurrence of key= and returns the text up to the next CR LF. It returns an
  // empty string when the key is absent, and if no CR LF follows, the npos length makes substr run
  // to the end.
  std::string Entry(const std::string& file, const std::string& key) {
    std::string text = machine.ReadFile(file);
    size_t p = text.find(key + "=");
    if (p == std::string::npos) return "";
    size_t e = text.find("\r\n", p);
    return text.substr(p + key.size() + 1, e - p - key.size() - 1);
  }
  test::TestMachine machine;
};

// With pro.fwx present and Vistrel 2004 5.0 registered, both files get the Vistrun command line
// built from Destination Path. Backslashes are doubled inside the quotes, and the project file is
// named with the extension .FWX.
TEST_F(KeyConfigTest, TaskdockPointsAtTheVistrelRuntime) {
  machine.WriteFile("f:\\oem\\hmi\\pro.fwx", "");
  AddVistrel("2004", "5.0");
  SetDisableKeyHigh("taskdock");
  std::string expected =
      "Name :=taskdock, DisableKeysHigh :=2147483648, CmdLine :=\"C:\\\\Programme\\\\Vistrel\\\\"
      "Vistrun.EXE f:\\\\oem\\\\hmi\\\\pro.FWX\", ClassName :=\"Vistrun\", Prio :=3";
  EXPECT_EQ(Entry("f:\\oem\\regie.pfd", "Task4"), expected);
  EXPECT_EQ(Entry("f:\\oem\\regie.ini", "Task4"), expected);
}

TEST_F(KeyConfigTest, WithoutProjectFileTheLumiqRuntimeIsTaken) {
  AddVistrel("2005", "6.0");  // installed, but pro.fwx is missing
  registry::WriteString(Hive::LocalMachine, "SOFTWARE\\Tervane\\LumiqRun\\6.1",
                        "Destination Path", "D:\\Lumiq\\");
  SetDisableKeyHigh("taskdock");
  EXPECT_EQ(Entry("f:\\oem\\regie.ini", "Task4"),
            "Name :=taskdock, DisableKeysHigh :=0, CmdLine :=\"D:\\\\Lumiq\\\\lumiqrun.EXE "
            "f:\\\\oem\\\\hmi\\\\pro.FWD\", ClassName :=\"Corvia Lumiq/Pro RT\", Prio :=3");
}

// The runtime's install folder may stay empty: the command line then names
// the bare program, and a runtime without version switches the keys to 0.
TEST_F(KeyConfigTest, EmptyInstallFolderAndMissingVersion) {
  // Each case gives a trace name, whether pro.fwx exists, a function that fills the registry, and
  // the entry expected in both files.
  struct Case {
    const char* name;
    bool projectFile;  // pro.fwx
    void (*registry)();
    const char* entry;
  };
  // Across all tests in this file, a runtime version of 5.x is expected to give DisableKeysHigh
  // 2147483648, while 6.x, no version or no runtime gives 0.
  const Case cases[] = {
      {"nothing installed", false, [] {},
       "Name :=taskdock, DisableKeysHigh :=0, CmdLine :=\"lumiqrun.EXE "
       "f:\\\\oem\\\\hmi\\\\pro.FWD\", ClassName :=\"Corvia Lumiq/Pro RT\", Prio :=3"},
      {"Lumiq without folder", false,
       [] {
         registry::WriteString(Hive::LocalMachine, "SOFTWARE\\Tervane\\LumiqRun\\5.1", "Other",
                               "x");
       },
       "Name :=taskdock, DisableKeysHigh :=2147483648, CmdLine :=\"lumiqrun.EXE "
       "f:\\\\oem\\\\hmi\\\\pro.FWD\", ClassName :=\"Corvia Lumiq/Pro RT\", Prio :=3"},
      // Vistrel 2004 is registered without a folder: 2005 is asked next.
      {"Vistrel 2004 without folder", true,
       [] {
         registry::WriteString(Hive::LocalMachine,
                               "SOFTWARE\\Tervane\\Vistrel 2004 Runtime\\5.0", "Destination Path",
                               "");
         registry::WriteString(Hive::LocalMachine,
                               "SOFTWARE\\Tervane\\Vistrel 2005 Runtime\\6.0", "Destination Path",
                               "c:\\V5");
       },
       "Name :=taskdock, DisableKeysHigh :=0, CmdLine :=\"c:\\\\V5\\\\Vistrun.EXE "
       "f:\\\\oem\\\\hmi\\\\pro.FWX\", ClassName :=\"Vistrun\", Prio :=3"},
      {"Vistrun registration without version", true,
       [] {
         registry::WriteString(Hive::LocalMachine, "SOFTWARE\\Tervane\\Kavro\\Vistrun", "Path",
                               "c:\\vr\\");
       },
       "Name :=taskdock, DisableKeysHigh :=0, CmdLine :=\"c:\\\\vr\\\\Vistrun.EXE "
       "f:\\\\oem\\\\hmi\\\\pro.FWX\", ClassName :=\"Vistrun\", Prio :=3"},
  };
  // The registry tree and pro.fwx are removed and SetUp runs again before each case, because
  // otherwise the values and files of one case would still be found by the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry::DeleteKeyTree(Hive::LocalMachine, "SOFTWARE\\Tervane");
    files::DeleteFile("f:\\oem\\hmi\\pro.fwx");
    SetUp();
    if (c.projectFile) machine.WriteFile("f:\\oem\\hmi\\pro.fwx", "");
    c.registry();
    SetDisableKeyHigh("taskdock");
    EXPECT_EQ(Entry("f:\\oem\\regie.pfd", "Task4"), c.entry);
    EXPECT_EQ(Entry("f:\\oem\\regie.ini", "Task4"), c.entry);
  }
}

// panmain keeps its own CmdLine, ClassName and extra item X, and only DisableKeysHigh changes. The
// entry goes to Task6 of regie.hmi, while in regie.ini it stays Task2.
TEST_F(KeyConfigTest, PanmainKeepsItsCommandLineAndGoesToTask6OfRegieHmi) {
  machine.WriteFile("f:\\oem\\hmi\\pro.fwx", "");
  registry::WriteString(Hive::LocalMachine, "SOFTWARE\\Tervane\\Kavro\\Vistrun", "Version",
                        "5.2");
  registry::WriteString(Hive::LocalMachine, "SOFTWARE\\Tervane\\Kavro\\Vistrun", "Path",
                        "c:\\vr");
  SetDisableKeyHigh("panmain");
  std::string expected =
      "Name :=panmain, DisableKeysHigh :=2147483648, CmdLine :=\"p\", ClassName :=\"P\", X :=1";
  EXPECT_EQ(Entry("f:\\oem\\regie.hmi", "Task6"), expected);
  EXPECT_EQ(Entry("f:\\oem\\regie.ini", "Task2"), expected);
}

// A Name-only entry has no items to adjust and is copied unchanged into both files.
TEST_F(KeyConfigTest, EntryWithoutItemsIsWrittenBackUnchanged) {
  machine.WriteFile("f:\\oem\\regie.pfd", "[TaskConfiguration]\r\nTask1=Name :=brevant\r\n");
  SetDisableKeyHigh("brevant");
  EXPECT_EQ(Entry("f:\\oem\\regie.pfd", "Task1"), "Name :=brevant");
  EXPECT_EQ(Entry("f:\\oem\\regie.ini", "Task1"), "Name :=brevant");
}

// This has no fixture and no regie files, and the call must neither create them nor fail.
TEST(KeyConfig, NothingChangesWithoutTaskFiles) {
  test::TestMachine bare;  // a machine without f:\oem (the engineering PC)
  ResetState();
  State().LogFile = "e:\\temp\\zelname.log";
  SetDisableKeyHigh("taskdock");
  EXPECT_FALSE(bare.Exists("f:\\oem\\regie.ini"));
  EXPECT_FALSE(bare.Exists("f:\\oem\\regie.pfd"));
}

// DisableKeysHigh is replaced even as the last item, with runtime version 5.0 giving 2147483648.
TEST(AdjustTaskEntry, ItemsAtTheEndAndMissingClassName) {
  VisualisationRuntime rt{"5.0", "c:\\v", "V.EXE p", "Cls"};
  EXPECT_EQ(AdjustTaskEntry("A :=1, DisableKeysHigh :=3", "x", rt),
            "A :=1, DisableKeysHigh :=2147483648");
  // Without ClassName the command line is left alone.
  EXPECT_EQ(AdjustTaskEntry("CmdLine :=\"a\", B :=2", "x", rt), "CmdLine :=\"a\", B :=2");
}

}  // namespace
}  // namespace zel
