// The script-host services: file versions, forced folder deletes,
// last-modified text.
#include <string>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/scripthost.h"
#include "platform/system.h"
#include "tests/support/fixture_paths.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

// The fixture only owns a TestMachine, whose WriteFile, ReadFile and Exists the tests use to
// arrange and check files.
class ScriptHostTest : public ::testing::Test {
 protected:
  test::TestMachine machine_;
};

TEST_F(ScriptHostTest, FileVersionOfPeImages) {
  std::vector<std::string> images;
#ifdef ZEL_FIXTURE_PANMAIN
  images.push_back(ZEL_FIXTURE_PANMAIN);
#endif
#ifdef ZEL_FIXTURE_PANMAIN64
  images.push_back(ZEL_FIXTURE_PANMAIN64);
#endif
  // Each image is added only when the build defines its macro. The assert makes the test fail
  // rather than pass with nothing checked.
  ASSERT_FALSE(images.empty()) << "the panmain fixtures were not built";
  // The fixtures' paths are Windows paths here (drive z: of Wine).
  for (const std::string& image : images) {
    // Read where a panel keeps it, under a name of another case.
    ASSERT_TRUE(files::CopyFile(image, "f:\\PANMAIN.exe", false))
        << image << ": " << LastErrorText();
    std::string version;
    EXPECT_TRUE(script::GetFileVersion("f:\\panmain.EXE", version)) << LastErrorText();
    // The 32-bit and 64-bit images are both expected to report the same four-part version.
    EXPECT_EQ(version, "6.2.15.0") << image;
  }
}

TEST_F(ScriptHostTest, FileVersionWithoutResourceOrFile) {
  machine_.WriteFile("f:\\oem\\hmi.ini", "[GLOBAL]\r\n");
  std::string version = "x";
  // A file without a version resource still succeeds, with an empty version that replaces the "x"
  // set before. A missing file fails with file-not-found.
  EXPECT_TRUE(script::GetFileVersion("f:\\oem\\hmi.ini", version));
  EXPECT_EQ(version, "");
  EXPECT_FALSE(script::GetFileVersion("f:\\oem\\none.exe", version));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(ScriptHostTest, DeleteFolderForceTakesReadOnlyContent) {
  machine_.WriteFile("d:\\VELMORA\\a.ini", "a");
  machine_.WriteFile("d:\\VELMORA\\sub\\deeper\\b.exe", "b");
  ASSERT_TRUE(files::SetAttributes("d:\\VELMORA\\a.ini", files::kReadOnly | files::kHidden));
  ASSERT_TRUE(files::SetAttributes("d:\\VELMORA\\sub\\deeper\\b.exe", files::kReadOnly));
  ASSERT_TRUE(files::SetAttributes("d:\\VELMORA\\sub", files::kReadOnly));
  machine_.WriteFile("d:\\VELMORA2\\keep.txt", "keep");

  // Hidden and read-only files, and a read-only subfolder, do not stop the delete, and the
  // trailing backslash is accepted. The sibling folder whose name starts the same way must
  // survive.
  EXPECT_TRUE(script::DeleteFolderForce("d:\\VELMORA\\")) << LastErrorText();
  EXPECT_FALSE(machine_.Exists("d:\\VELMORA"));
  EXPECT_EQ(machine_.ReadFile("d:\\VELMORA2\\keep.txt"), "keep");
}

// A missing folder gives path-not-found. Drive roots with and without a backslash, share roots and
// the empty path are all refused, and the root's file must stay. A path that names a file is
// refused as well.
TEST_F(ScriptHostTest, DeleteFolderForceRefusesMissingFoldersAndRoots) {
  EXPECT_FALSE(script::DeleteFolderForce("d:\\VELMORA"));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
  machine_.WriteFile("d:\\keep.txt", "keep");
  for (const char* root : {"d:\\", "d:", "\\\\PANEL1\\d$", "\\\\PANEL1\\d$\\", ""}) {
    EXPECT_FALSE(script::DeleteFolderForce(root)) << root;
  }
  EXPECT_EQ(machine_.ReadFile("d:\\keep.txt"), "keep");
  machine_.WriteFile("d:\\file.txt", "x");
  EXPECT_FALSE(script::DeleteFolderForce("d:\\file.txt"));  // a file is no folder
  EXPECT_TRUE(machine_.Exists("d:\\file.txt"));
}

TEST_F(ScriptHostTest, LastModifiedTextIsLocalDayMonthYearTime) {
  machine_.WriteFile("f:\\oem\\panmain.exe", "x");
  // 2003-06-15 12:00:00 UTC: the 15th in every time zone of the world.
  ASSERT_TRUE(files::SetModifiedTime("f:\\oem\\panmain.exe", 127001520000000000ull));
  std::string text;
  ASSERT_TRUE(script::GetLastModifiedText("f:\\oem\\panmain.exe", text)) << LastErrorText();
  // The text has the form dd.mm.yyyy hh:mm:ss, 19 characters long. The hour is not compared
  // because it depends on the local time zone, but the date, both colons and the zero seconds are.
  ASSERT_EQ(text.size(), 19u) << text;
  EXPECT_EQ(text.substr(0, 11), "15.06.2003 ") << text;
  EXPECT_EQ(text[13], ':');
  EXPECT_EQ(text[16], ':');
  EXPECT_EQ(text.substr(16), ":00");
  EXPECT_FALSE(script::GetLastModifiedText("f:\\oem\\none.exe", text));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(ScriptHostTest, ExpandEnvironmentStringsIsTheSystems) {
  ASSERT_TRUE(sys::SetEnv("ZEL_DIR", "f:\\oem"));
  // TMP comes from the test machine's environment, so a set variable and a system one expand side
  // by side.
  EXPECT_EQ(script::ExpandEnvironmentStrings("%ZEL_DIR%\\%TMP%"), "f:\\oem\\e:\\temp");
}

}  // namespace
}  // namespace zel
