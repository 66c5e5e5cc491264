// The local version update on a panel: Main with "TransferSystemVersionNew|"
// and "TransferSystemVersionOLD" stages the program folder's runtime as an
// update on the panel's own d: and notes the result in the job file.
#include <gtest/gtest.h>

#include <string>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "project/copy_dlg.h"
#include "startup/globals.h"
#include "main/main.h"
#include "startup/settings.h"
#include "tests/support/test_machine.h"

#ifndef _WIN32
#include "platform/posix/world.h"

namespace zel {
namespace {

const char kJob[] = "d:\\Velmora\\hmi_inst.ini";

class VersionModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    Jobs() = CopyJobState();
    clock::UseVirtualTime(true);
    // The panel reaches its own drives over its shares too.
    for (const char* d : {"c", "e", "f"})
      ASSERT_TRUE(world::SetWorldValue("Shares", std::string("\\\\PANEL1\\") + d + "$", std::string("drives/") + d));
    const std::string rt = "c:\\RunOEM\\Seq\\";
    for (const char* f : {"oem\\panmain.exe", "oem\\hmi.ini", "oem\\language\\hmi_gr.txt",
                          "oem\\language\\hmi_uk.txt", "oem\\netnames.q6", "oem\\zel.q6", "oem\\hmistart.bat", "zelname.exe",
                          "brevant\\brevant.cfg"})
      machine.WriteFile(rt + f, std::string("new ") + f);
    machine.WriteFile("f:\\oem\\hmi\\prefs.ini", "[GLOBAL]\r\nSprachkennungen=gr\r\n");
  }
  void TearDown() override {
    ResetProgressDialog();
    ResetInstaller();
    clock::UseVirtualTime(false);
    ResetState();
  }
  std::string Ini(const std::string& file, const std::string& key) {
    return ReadIni("GLOBAL", key, "<none>", file);
  }
  test::TestMachine machine;
};

TEST_F(VersionModesTest, NewFormStagesAnUpdateAndNotesTheResult) {
  Main("TransferSystemVersionNew|0");
  EXPECT_EQ(Ini(kJob, "Typ"), "UPDATE");
  EXPECT_EQ(Ini(kJob, "OnlyAddOnJobs"), "0");
  EXPECT_EQ(Ini(kJob, "VersionUpdate"), "0");
  EXPECT_EQ(machine.ReadFile("d:\\VELMORA\\oem\\panmain.exe"), "new oem\\panmain.exe");
  EXPECT_TRUE(machine.Exists("d:\\VELMORA\\oem\\language\\hmi_gr.txt"));
  EXPECT_FALSE(machine.Exists("d:\\VELMORA\\oem\\language\\hmi_uk.txt"));  // the panel's languages
  EXPECT_FALSE(machine.Exists("d:\\VELMORA\\oem\\netnames.ini"));          // an update keeps them
  EXPECT_FALSE(State().Interactive);
  EXPECT_FALSE(machine.Exists("c:\\VELMORA\\start.bat"));
  EXPECT_TRUE(machine.Exists("f:\\oem\\hmistart.bat"));
}

TEST_F(VersionModesTest, OldFormAlsoNotesWhereItRan) {
  Main("TransferSystemVersionOLD");
  EXPECT_EQ(Ini(kJob, "Typ"), "UPDATE");
  EXPECT_EQ(Ini(kJob, "VersionUpdate"), "0");
  EXPECT_EQ(Ini("c:\\VELMORA\\start.bat", "Path"), "c:\\");
}

// F: of the panel is a substituted folder: the start file goes to its oem.
TEST_F(VersionModesTest, StartFileFollowsASubstitutedF) {
  machine.WriteFile("c:\\RunOEM\\Seq\\oem\\hmistart.bat", "start");
  machine.WriteFile("e:\\panelf\\oem\\.keep", "");
  ASSERT_TRUE(world::SetWorldValue("Subst", "F", "e:\\panelf"));
  // The list as the command writes it, there already: the program reads it
  // after a fixed wait, whenever the command is done.
  machine.WriteFile("c:\\RunOEM\\Seq\\subst.txt", "F:\\: => e:\\panelf\r\n");
  Main("TransferSystemVersionNew|0");
  EXPECT_EQ(machine.ReadFile("e:\\panelf\\oem\\hmistart.bat"), "start");
  EXPECT_FALSE(machine.Exists("f:\\oem\\hmistart.bat"));
  EXPECT_EQ(Ini(kJob, "VersionUpdate"), "0");
}

TEST_F(VersionModesTest, AFailedUpdateLeavesOnlyItsResult) {
  // The panel's own f$ share is missing: its start file cannot go there.
  ASSERT_TRUE(world::SetWorldValue("Shares", "\\\\PANEL1\\f$", "drives/nowhere"));
  Main("TransferSystemVersionNew|0");
  EXPECT_EQ(Ini(kJob, "Typ"), "<none>");
  EXPECT_EQ(Ini(kJob, "VersionUpdate"), "1");
  EXPECT_NE(machine.ReadFile("e:\\temp\\zelname.log").find("CopyJobs.CopyRTFilesToOP"), std::string::npos);
}

}  // namespace
}  // namespace zel
#endif
