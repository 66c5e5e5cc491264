// A protection that fails stops what it protects and says so: a put-back
// that is not whole keeps the rest for the next installation run (no later
// run of the job drops it), and a work procedure that breaks off is a
// failed run with the panel's files put back, never a good one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <string>

#include "copyjobs/keep.h"
#include "panel/ermzeldir.h"
#include "panel/protected_run.h"
#include "platform/files.h"
#include "platform/text.h"
#include "startup/conventions.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/tree_snapshot.h"

namespace zel {
namespace {

const char kKeep[] = "f:\\zelname.keep\\";

class QuietView : public ui::View {};

class FailClosedTest : public test::PanelTest {
 protected:
  FailClosedTest() : PanelTest(&view) {}
  void SetUp() override {
    PanelTest::SetUp();
    // A panel with a project installed, and a project job staged.
    for (const char* f : {"f:\\oem\\hmi.oem", "f:\\oem\\zel.ini", "f:\\oem\\hmi\\old.txt",
                          "f:\\oem\\language\\re_gr.ini", "f:\\brevant\\brevant.ini"})
      machine.WriteFile(f, std::string("panel ") + f);
    machine.WriteFile("d:\\VELMORA\\oem\\hmi\\old.txt", "project's");
    machine.WriteFile("d:\\VELMORA\\oem\\zel.ini", "[GLOBAL]\r\nproject=1\r\n");
    Job("OnlyAddOnJobs=0\r\n");
  }
  void TearDown() override {
    files::SetListingHook(nullptr);
    PanelTest::TearDown();
  }
  void Job(const std::string& more) {
    machine.WriteFile(kJobFile, "[GLOBAL]\r\nTyp=PROJECT\r\nKeepOEMFiles=0\r\n" + more);
  }
  std::map<std::string, std::string> PanelFiles() {
    return test::Snapshot({"f:\\oem", "f:\\brevant"}, {});
  }
  void Boot() {
    try {
      window->Load();
    } catch (const ProgramEnd&) {
    }
  }
  void NextRun() {
    ResetState();
    State().LogFile = test::kPanelLog;
    State().WindowsDir = "e:\\winnt";
    window = std::make_unique<ErmZelDir>();
  }
  QuietView view;
};

// The deleted hmi.oem cannot go back (a folder took its place meanwhile):
// the run ends failed with the rest put back, and hmi.oem stays kept under
// the mark "to be put back". A repeated run of the job after the main
// installation does not drop it; the next installation run puts it back.
bool g_blocked = false;

TEST_F(FailClosedTest, APutBackThatIsNotWholeKeepsTheRestForTheNextRun) {
  ASSERT_TRUE(files::SetAttributes("f:\\oem\\zel.ini", files::kReadOnly));  // fails the run
  // When the put-back looks at what was kept, a folder stands where the
  // deleted hmi.oem goes back.
  files::SetListingHook([](const std::string& folder) {
    if (g_blocked || !EndsWithNoCase(folder, "zelname.keep\\oem")) return;
    g_blocked = true;
    files::CreateFolder("f:\\oem\\hmi.oem");
    files::WriteAll("f:\\oem\\hmi.oem\\in.txt", "in the way");
  });
  Boot();
  files::SetListingHook(nullptr);
  EXPECT_TRUE(g_blocked);
  EXPECT_TRUE(ErrorShown());
  EXPECT_NE(Errors().find("Not every replaced file could be put back from f:\\zelname.keep\\"),
            std::string::npos)
      << Errors();
  EXPECT_TRUE(LogHas("no computer name, registry entries or add-on set-ups follow"));
  EXPECT_FALSE(LogHas("AddOnInstallJobs() >>>>>"));
  EXPECT_TRUE(LogHas("InstallErrors="));
  EXPECT_FALSE(machine.Exists(kJobFile));
  EXPECT_EQ(machine.ReadFile("f:\\oem\\hmi\\old.txt"), "panel f:\\oem\\hmi\\old.txt");
  keep::Record r = keep::ReadRecord(kKeep);
  EXPECT_TRUE(r.exists);
  EXPECT_TRUE(r.putBack);
  EXPECT_EQ(machine.ReadFile("f:\\zelname.keep\\oem\\hmi.oem"), "panel f:\\oem\\hmi.oem");

  // The same job after a power cut behind its main installation: the kept
  // file stays.
  NextRun();
  machine.WriteFile("d:\\VELMORA\\oem\\zel.ini", "[GLOBAL]\r\nproject=1\r\n");
  Job("OnlyAddOnJobs=1\r\nInstallErrors=3\r\nMainInstallationFailed=1\r\n");
  Boot();
  EXPECT_TRUE(keep::ReadRecord(kKeep).putBack);
  EXPECT_TRUE(LogHas("holds files that are still to be put back; the next installation run does it"));
  EXPECT_TRUE(ErrorShown());
  EXPECT_FALSE(LogHas("AddOnInstallJobs() >>>>>"));

  // Another job's run, once the way is free: put back first, and logged.
  files::DeleteFile("f:\\oem\\hmi.oem\\in.txt");
  files::RemoveFolder("f:\\oem\\hmi.oem");
  files::SetAttributes("f:\\oem\\zel.ini", files::kNormal);
  SetRunJob("another job");
  BeginProtectedRun("f:\\", {"f:\\oem\\", 0, {}});
  EXPECT_EQ(machine.ReadFile("f:\\oem\\hmi.oem"), "panel f:\\oem\\hmi.oem");
  EXPECT_TRUE(LogHas("replaced and did not put back; it is put back now"));
  EXPECT_EQ(keep::ReadRecord(kKeep).job, "another job");
  keep::Discard(kKeep);
}

// A work procedure that breaks off (out of memory while it starts keeping)
// ends as a failed run: the error shown and noted, the panel's files as
// they were, nothing built on it.
TEST_F(FailClosedTest, AWorkProcedureThatBreaksOffIsAFailedRun) {
  const auto before = PanelFiles();
  files::SetListingHook([](const std::string& folder) {
    static bool thrown = false;
    if (thrown || !EndsWithNoCase(folder, "zelname.keep")) return;
    thrown = true;
    throw std::bad_alloc();
  });
  Boot();
  files::SetListingHook(nullptr);
  EXPECT_TRUE(ErrorShown());
  EXPECT_NE(Errors().find("Init: Not enough"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("; the installation stopped"), std::string::npos) << Errors();
  EXPECT_EQ(PanelFiles(), before);
  EXPECT_FALSE(LogHas("AddOnInstallJobs() >>>>>"));
  EXPECT_TRUE(LogHas("InstallErrors=1 noted in the job file"));
  EXPECT_TRUE(LogHas("Init() <<<<< (lblError.Visible=true)"));
  EXPECT_FALSE(machine.Exists("f:\\zelname.keep"));
}

}  // namespace
}  // namespace zel
