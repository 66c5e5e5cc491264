/*
 * Tests how the panel window runs add-on set-up packages and deletes the staging folder, on the
 * simulated machine of the panel fixture. Each test stages packages as a batch file with an
 * optional ini under the Install folder. It then calls AddOnInstallJobs or DeleteFiles and checks
 * four things: the files the batches wrote, the log, the label captions, and the topmost changes
 * that TopmostView recorded. SetUp writes the job file, and TearDown resets the current folder
 * before the fixture's own tear-down.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "copyjobs/copy_jobs.h"
#include "panel/ermzeldir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "startup/globals.h"
#include "tests/support/panel_fixture.h"

namespace zel {
namespace {

// Ends with a backslash, so a package name and its file can be appended directly.
const char kInstall[] = "d:\\VELMORA\\Install\\";

// Records every change of the window's topmost state.
class TopmostView : public ui::View {
 public:
  std::vector<bool> topmost;
  // Each call adds one entry, so {false} means the window left the topmost layer exactly once and
  // never returned to it.
  void SetTopmost(ui::Form&, bool on) override { topmost.push_back(on); }
};

// A set-up batch that leaves its argument in arg.txt of its current folder
// and its name in Install\order.txt; written for the shell that runs it.
std::string Batch(const std::string& name) {
#ifdef _WIN32
  // The batch runs with its package folder as the current folder, so ..\order.txt is
  // Install\order.txt, and the appended names show the order in which packages ran.
  return "@echo off\r\necho %1> arg.txt\r\necho " + name + ">> ..\\order.txt\r\n";
#else
  return "echo \"$1\" > arg.txt\necho " + name + " >> ../order.txt\n";
#endif
}

// Lines of a text, without line ends and trailing blanks.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char ch : text) {
    if (ch == '\n') {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      out.push_back(line);
      line.clear();
    } else {
      line += ch;
    }
  }
  // A last line without a line end is kept, and an empty tail is dropped: "B\r\nC\r\n" gives {"B",
  // "C"}.
  if (!line.empty()) out.push_back(line);
  return out;
}

class AddOnsTest : public test::PanelTest {
 protected:
  AddOnsTest() : PanelTest(&view) {}
  void SetUp() override {
    PanelTest::SetUp();
    machine.WriteFile("d:\\VELMORA\\hmi_inst.ini", "[GLOBAL]\r\nTyp=SYSTEM_NC\r\n");
  }
  void TearDown() override {
    // DeleteFiles tests make a staging subfolder current; resetting it here keeps the next test's
    // folders free.
    files::SetCurrentDirectory("c:\\");
    PanelTest::TearDown();
  }
  void Package(const std::string& name, const char* ini) {
    machine.WriteFile(kInstall + name + "\\" + name + ".bat", Batch(name));
    if (ini) machine.WriteFile(kInstall + name + "\\" + name + ".ini", ini);
  }

  TopmostView view;
};

TEST_F(AddOnsTest, PackagesRunOneAfterTheOtherUnlessTheyHaveSucceeded) {
  // Only A is skipped, because its [Result] section says SetupSucceeded=1. B has no ini, C says 0,
  // and D has the key in another section, so all three run.
  Package("A", "[Result]\r\nSetupSucceeded=1\r\n");
  Package("B", nullptr);
  Package("C", "[Result]\r\nSetupSucceeded=0\r\n");
  Package("D", "[Other]\r\nSetupSucceeded=1\r\n");
  window->AddOnInstallJobs("SYSTEM_NC");

  EXPECT_FALSE(machine.Exists(std::string(kInstall) + "A\\arg.txt"));
  for (const char* name : {"B", "C", "D"})
    EXPECT_EQ(Lines(machine.ReadFile(kInstall + std::string(name) + "\\arg.txt")),
              std::vector<std::string>{"SYSTEM_NC"})
        << name;
  // The packages ran one after the other, in name order.
  EXPECT_EQ(Lines(machine.ReadFile(std::string(kInstall) + "order.txt")),
            (std::vector<std::string>{"B", "C", "D"}));
  // Out of the topmost layer once, before the first package, although that
  // one is skipped.
  EXPECT_EQ(view.topmost, std::vector<bool>{false});

  EXPECT_TRUE(LogHas("AddOnInstallJobs() >>>>> (sTyp=SYSTEM_NC)"));
  EXPECT_FALSE(LogHas("A.bat"));
  EXPECT_TRUE(LogHas("AddOnInstallJobs() calling \"d:\\VELMORA\\Install\\B\\B.bat SYSTEM_NC\""));
  EXPECT_TRUE(LogHas("AddOnInstallJobs() <<<<< \r\n"));
  // The caption still names the last package that ran.
  EXPECT_EQ(window->Get("lblInfo1", "Caption"), "Installation of D.....");
  EXPECT_TRUE(window->GetBool("lblInfo1", "Visible"));
  EXPECT_TRUE(window->GetBool("lblInfo2", "Visible"));
  // Nothing keeps the staging folder open afterwards.
  EXPECT_EQ(files::CurrentDirectory(), "c:\\");
}

TEST_F(AddOnsTest, OnlySucceededPackagesStillTakeTheWindowOutOfTheTopmostLayer) {
  Package("A", "[Result]\r\nSetupSucceeded=1\r\n");
  window->AddOnInstallJobs("SYSTEM_Q6");
  EXPECT_FALSE(machine.Exists(std::string(kInstall) + "order.txt"));
  EXPECT_FALSE(LogHas("calling"));
  EXPECT_EQ(view.topmost, std::vector<bool>{false});
}

TEST_F(AddOnsTest, WithoutPackagesTheWindowStaysTopmost) {
  // Both passes share one fixture: first there is no Install folder, then one that holds only a
  // file that is not a package.
  for (bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "empty Install folder" : "no Install folder");
    if (folder) machine.WriteFile(std::string(kInstall) + "readme.txt", "not a package");
    window->AddOnInstallJobs("PROJECT");
    EXPECT_TRUE(view.topmost.empty());
    EXPECT_TRUE(LogHas("AddOnInstallJobs() >>>>> (sTyp=PROJECT)"));
    EXPECT_TRUE(LogHas("AddOnInstallJobs() <<<<< "));
    EXPECT_FALSE(LogHas("calling"));
  }
}

TEST_F(AddOnsTest, DeleteFilesRemovesTheStagingFolderWithReadOnlyFiles) {
  const char* const paths[] = {
      "d:\\VELMORA\\hmi_inst.ini",          "d:\\VELMORA\\notes.txt",
      "d:\\VELMORA\\oem\\hmi\\x.txt",       "d:\\VELMORA\\Install\\A\\A.bat",
      "d:\\VELMORA\\msde\\setup.ini",       "d:\\VELMORA\\brevant\\PHeader.INI",
      "d:\\VELMORA\\mdebde\\mdebdeax.ini",  "d:\\VELMORA\\other\\deep\\y.txt",
  };
  // Every file is read-only, so the deletion has to clear the attributes before it can remove
  // them.
  for (const char* path : paths) {
    machine.WriteFile(path, "x");
    files::SetAttributes(path, files::kReadOnly);
  }
  machine.WriteFile("d:\\keep.txt", "outside the staging folder");
  // Making a folder inside the staging tree current checks that DeleteFiles moves away from it
  // before deleting.
  files::SetCurrentDirectory("d:\\VELMORA\\Install\\A");
  uint64_t start = clock::NowMs();

  window->DeleteFiles();

  EXPECT_FALSE(machine.Exists("d:\\VELMORA"));
  EXPECT_TRUE(machine.Exists("d:\\keep.txt"));
  EXPECT_EQ(files::CurrentDirectory(), "c:\\");
  // DeleteFiles waits at least two seconds of the virtual clock.
  EXPECT_GE(clock::NowMs() - start, 2000u);
  EXPECT_EQ(window->Get("lblInfo1", "Caption"), "Deleting files.....");
  EXPECT_TRUE(LogHas("DeleteFiles() >>>>>"));
  EXPECT_TRUE(LogHas("DeleteFiles() <<<<<"));
}

TEST_F(AddOnsTest, DeleteFilesWithoutAStagingFolderOnlyLogs) {
  // Removes the staging folder that SetUp created, so DeleteFiles finds nothing to delete.
  ForceDeleteFolder("d:\\VELMORA");
  window->DeleteFiles();
  EXPECT_FALSE(machine.Exists("d:\\VELMORA"));
  EXPECT_TRUE(LogHas("DeleteFiles() <<<<<"));
  EXPECT_FALSE(window->GetBool("lblError", "Visible"));
}

}  // namespace
}  // namespace zel
