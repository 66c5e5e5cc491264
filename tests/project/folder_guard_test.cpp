// The one guard of new project and project update: which folders may be
// worked on as a project folder, compared in their full form.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "project/folder_guard.h"
#include "startup/globals.h"
#include "tests/project/project_fixture.h"

#ifdef _WIN32
#include "platform/win32/files_win32.h"
#endif

namespace zel {
namespace {

class FolderGuardTest : public test::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    State().WindowsDir = "c:\\windows";
    machine.WriteFile("d:\\rt\\zelname.exe", "MZ");
    machine.WriteFile("d:\\rt\\oem\\hmi\\hmi.ver", "[GLOBAL]\r\n");
    machine.WriteFile("d:\\rt\\project\\p\\hmi.ver", "[GLOBAL]\r\n");
    machine.WriteFile("d:\\proj\\hmi.ver", "[GLOBAL]\r\nVersion=06.03.00\r\n");
    machine.WriteFile("d:\\notes\\prefs.ini", "[GLOBAL]\r\n");
    machine.WriteFile("d:\\notes\\still_a.txt", "mine");
    machine.WriteFile("d:\\rtx\\hmi.ver", "[GLOBAL]\r\n");
    previous_ = files::CurrentDirectory();
    ASSERT_TRUE(files::SetCurrentDirectory("d:\\")) << LastErrorText();
  }
  void TearDown() override {
    files::SetCurrentDirectory(previous_);
    ProjectTest::TearDown();
  }

  struct Case {
    std::string project;
    std::string runtime;
    bool update;
    std::string problem;  // part of the reason; "" allowed
  };
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      std::string problem = ProjectFolderProblem(c.project, c.runtime, c.update);
      std::string what = c.project + (c.update ? " (update)" : " (new)") + ": " + problem;
      if (c.problem.empty())
        EXPECT_EQ(problem, "") << what;
      else
        EXPECT_NE(problem.find(c.problem), std::string::npos) << what;
    }
  }

 private:
  std::string previous_;
};

TEST_F(FolderGuardTest, RefusesFoldersThatAreNoProjectsInEveryForm) {
  const std::string rt = "d:\\rt";
  Check({
      {"", rt, false, "no project folder"},
      {"  ", rt, false, "no project folder"},
      {"\\", rt, false, "no project folder"},
      {"d:\\proj", "", false, "no runtime folder"},
      // Drive and share roots, however written.
      {"d:", rt, false, "drive root"},
      {"D:\\", rt, false, "drive root"},
      {"d:\\.", rt, false, "d:\\. (d:\\) is a drive root"},
      {"d:\\Projects\\..", rt, false, "drive root"},
      {"d:/proj/..//", rt, true, "drive root"},
      {"d:", rt, true, "drive root"},
      {"\\\\ENGPC\\d$", rt, false, "drive root"},
      {"\\\\ENGPC\\d$\\", rt, true, "drive root"},
      // The Windows folder itself; the system folders and what they hold.
      {"C:\\Windows", rt, false, "is the Windows folder"},
      {"c:\\windows\\.", rt, false, "is the Windows folder"},
      {"c:/WINDOWS/", rt, true, "is the Windows folder"},
      {"c:\\windows\\system32", rt, false, "is the system folder"},
      {"C:\\WINDOWS\\System32\\drivers\\..\\config", rt, true, "lies in the system folder"},
      {"c:\\windows\\system\\", rt, false, "is the system folder"},
      {"c:\\windows\\projects\\a", rt, false, ""},
      // The runtime folder and folders inside it.
      {"d:\\rt\\", "D:\\RT", false, "is the runtime folder"},
      {"d:\\rt\\.", rt, false, "is the runtime folder"},
      {"d:/rt", rt, true, "is the runtime folder"},
      {"D:\\RT\\", "d:\\proj\\..\\rt\\", true, "is the runtime folder"},
      {"rt", rt, false, "is the runtime folder"},  // relative to d:\ .
      {"d:\\rt\\oem\\hmi", rt, true, "lies inside the runtime folder d:\\rt"},
      {"d:\\rt\\project\\p", rt, true, "lies inside the runtime folder"},
      {"d:\\rt\\..\\rt\\new", rt, false, "lies inside the runtime folder"},
      {"d:\\rtx", rt, false, ""},
      {"d:\\rtx", rt, true, ""},
      // An update needs a project there; a new project does not.
      {"d:\\proj", rt, false, ""},
      {"d:\\proj", rt, true, ""},
      {"d:\\proj\\", rt, true, ""},
      {"d:\\Projects\\..\\PROJ", rt, true, ""},
      {"proj", rt, true, ""},
      {"d:\\notes", rt, false, ""},
      {"d:\\notes", rt, true, "holds no project (it has no hmi.ver)"},
      {"d:\\none", rt, true, "does not exist"},
      {"d:\\none\\new", rt, false, ""},
  });
}

#ifndef _WIN32
// The same folder over the machine's own share is still the runtime folder.
TEST_F(FolderGuardTest, AShareOntoTheRuntimeFolderIsTheRuntimeFolder) {
  Check({
      {"\\\\PANEL1\\d$\\rt", "d:\\rt", false, "is the runtime folder"},
      {"\\\\panel1\\D$\\RT\\oem", "d:\\rt", true, "lies inside the runtime folder"},
      {"d:\\rt\\oem", "\\\\PANEL1\\d$\\rt", false, "lies inside the runtime folder"},
      {"\\\\PANEL1\\d$\\proj", "d:\\rt", true, ""},
  });
}
#else
// Short (8.3) names name the same folders as the long ones.
TEST_F(FolderGuardTest, ShortNamesAreTheirLongFolders) {
  const std::string runtime = "d:\\Runtime Delivery\\Version 6.3";
  machine.WriteFile(runtime + "\\oem\\hmi\\hmi.ver", "[GLOBAL]\r\n");
  machine.WriteFile("d:\\Projects Folder\\Line Five\\hmi.ver", "[GLOBAL]\r\n");
  std::string shortRuntime, shortProject, shortOem;
  ASSERT_TRUE(files::win32::ShortPathName(runtime, shortRuntime)) << LastErrorText();
  ASSERT_TRUE(files::win32::ShortPathName(runtime + "\\oem", shortOem)) << LastErrorText();
  ASSERT_TRUE(files::win32::ShortPathName("d:\\Projects Folder\\Line Five", shortProject));
  ASSERT_FALSE(EqualNoCase(shortRuntime, runtime)) << "no short names on d:";
  Check({
      {shortRuntime, runtime, false, "is the runtime folder"},
      {runtime, shortRuntime, true, "is the runtime folder"},
      {shortRuntime + "\\.", runtime + "\\", false, "is the runtime folder"},
      {shortOem, runtime, true, "lies inside the runtime folder"},
      {shortRuntime + "\\oem\\hmi", runtime, false, "lies inside the runtime folder"},
      {shortProject, runtime, true, ""},
      {shortProject, shortRuntime, false, ""},
  });
}

// Links onto a drive root, the runtime's folders or a system folder are
// those folders (under Wine: links made on the host, which Windows sees
// through as it does through junctions and symbolic links).
class FolderLinksTest : public FolderGuardTest {
 protected:
  // The links go before the machine is emptied: never what they lead to.
  void TearDown() override {
    for (const std::string& link : links_) files::win32::RemoveFolderLinkForTests(link);
    FolderGuardTest::TearDown();
  }
  bool Link(const std::string& link, const std::string& target) {
    links_.push_back(link);
    return files::win32::MakeFolderLinkForTests(link, target);
  }

 private:
  std::vector<std::string> links_;
};

TEST_F(FolderLinksTest, LinksAreTheFoldersTheyLeadTo) {
  machine.WriteFile("d:\\Projects\\Line4\\hmi.ver", "[GLOBAL]\r\n");
  const std::string system = sys::WindowsDirectory() + "\\system32";
  State().WindowsDir = sys::WindowsDirectory();
  ASSERT_TRUE(files::FolderExists(system + "\\drivers"));
  for (const auto& [link, target] : std::vector<std::pair<std::string, std::string>>{
           {"d:\\Projects\\toRoot", "d:\\"},
           {"d:\\Projects\\toOem", "d:\\rt\\oem"},
           {"d:\\Projects\\toDrivers", system + "\\drivers"},
           {"d:\\Projects\\toLine4", "d:\\Projects\\Line4"}}) {
    if (!Link(link, target))
      GTEST_SKIP() << "no folder links here: " << LastErrorText();
  }
  Check({
      {"d:\\Projects\\toRoot", "d:\\rt", false, "is a drive root (reached through"},
      {"d:\\Projects\\toRoot\\", "d:\\rt", true, "is a drive root (reached through"},
      {"d:\\Projects\\toOem", "d:\\rt", false, "lies inside the runtime folder"},
      {"d:\\Projects\\toOem\\hmi", "d:\\rt", true, "lies inside the runtime folder"},
      {"d:\\Projects\\toRoot\\rt\\oem", "d:\\rt", false, "lies inside the runtime folder"},
      {"d:\\Projects\\toDrivers", "d:\\rt", false, "lies in the system folder"},
      {"d:\\Projects\\toLine4", "d:\\rt", true, ""},
      {"d:\\Projects\\toLine4\\new", "d:\\rt", false, ""},
  });
}
#endif

// A folder that holds a runtime delivery is no project's.
TEST_F(FolderGuardTest, AFolderHoldingARuntimeDeliveryIsRefused) {
  machine.WriteFile("d:\\other\\zelname.exe", "MZ");
  machine.WriteFile("d:\\other\\oem\\hmi\\hmi.ver", "[GLOBAL]\r\n");
  Check({
      {"d:\\other", "d:\\rt", false, "holds a runtime delivery"},
      {"d:\\other\\", "d:\\rt", true, "holds a runtime delivery"},
      {"d:\\rtx", "d:\\rt", true, ""},
  });
}

}  // namespace
}  // namespace zel
