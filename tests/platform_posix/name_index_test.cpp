// Names in another case are found in folders of any size, whoever changed
// the folder last: this program through the platform layer, or someone else
// behind its back.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::files {
namespace {

class NameIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder large enough that reading it for every name would show.
    machine.WriteFile("d:\\big\\keep.txt", "k");
    for (int i = 0; i < 300; ++i) machine.WriteFile("d:\\big\\f" + std::to_string(i) + ".dat", "");
    host = test::HostOf("d:\\big");
  }
  std::string NameOf(const std::string& path) {
    std::string name;
    return NameOnDisk(path, name) ? name : "";
  }
  test::TestMachine machine;
  std::string host;
};

TEST_F(NameIndex, ChangesOfThisProgramAreSeenInAnyCase) {
  EXPECT_EQ(NameOf("d:\\big\\KEEP.TXT"), "keep.txt");
  ASSERT_TRUE(WriteAll("d:\\big\\New.Txt", "n"));
  EXPECT_EQ(NameOf("d:\\big\\new.txt"), "New.Txt");
  ASSERT_TRUE(MoveFile("d:\\big\\new.txt", "d:\\big\\NEW.TXT", false));  // only the case
  EXPECT_EQ(NameOf("d:\\big\\new.txt"), "NEW.TXT");
  ASSERT_TRUE(MoveFile("d:\\big\\new.txt", "d:\\big\\moved.txt", false));
  EXPECT_FALSE(FileExists("d:\\big\\NEW.txt"));
  EXPECT_EQ(NameOf("d:\\big\\MOVED.TXT"), "moved.txt");
  ASSERT_TRUE(CopyFile("d:\\big\\moved.txt", "d:\\big\\Copy.txt", true));
  EXPECT_EQ(NameOf("d:\\big\\copy.TXT"), "Copy.txt");
  ASSERT_TRUE(DeleteFile("d:\\big\\COPY.txt"));
  EXPECT_FALSE(FileExists("d:\\big\\copy.txt"));
  ASSERT_TRUE(CreateFolder("d:\\big\\Sub"));
  EXPECT_TRUE(FolderExists("d:\\big\\SUB"));
  ASSERT_TRUE(RemoveFolder("d:\\big\\sub"));
  EXPECT_FALSE(PathExists("d:\\big\\SUB"));
  // A copy that fails leaves no name behind.
  EXPECT_FALSE(CopyFile("d:\\big\\nothere.txt", "d:\\big\\Ghost.txt", false));
  EXPECT_FALSE(FileExists("d:\\big\\GHOST.TXT"));
}

TEST_F(NameIndex, ChangesBehindItsBackAreSeenToo) {
  EXPECT_FALSE(FileExists("d:\\big\\other.txt"));  // the folder has been looked at
  test::WriteHost(host + "/OTHER.txt", "o");
  EXPECT_EQ(NameOf("d:\\big\\other.TXT"), "OTHER.txt");
  ::unlink((host + "/OTHER.txt").c_str());
  EXPECT_FALSE(FileExists("d:\\big\\other.txt"));
  ::rename((host + "/keep.txt").c_str(), (host + "/Kept.txt").c_str());
  EXPECT_FALSE(FileExists("d:\\big\\KEEP.txt"));
  EXPECT_EQ(NameOf("d:\\big\\kept.TXT"), "Kept.txt");
}

TEST_F(NameIndex, NamesThatDifferOnlyInCase) {
  // Linux allows both; the one that is left is still found after the other goes.
  test::WriteHost(host + "/twin.txt", "1");
  test::WriteHost(host + "/TWIN.TXT", "2");
  EXPECT_TRUE(FileExists("d:\\big\\Twin.txt"));
  ASSERT_TRUE(DeleteFile("d:\\big\\twin.txt"));
  EXPECT_EQ(NameOf("d:\\big\\Twin.txt"), "TWIN.TXT");
  ASSERT_TRUE(DeleteFile("d:\\big\\Twin.txt"));
  EXPECT_FALSE(FileExists("d:\\big\\twin.txt"));
}

}  // namespace
}  // namespace zel::files
