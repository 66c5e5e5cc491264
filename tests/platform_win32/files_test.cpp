// Files and folders through the Win32 "A" functions, on the test prefix's
// drives.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/win32/files_win32.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

using files::Entry;

// Each test works on the drives of its own TestMachine. The helpers report failures through EXPECT
// and still return.
class FilesTest : public ::testing::Test {
 protected:
  test::TestMachine machine_;

  // Returns 0 when GetAttributes fails, after recording the failure with the path and error text.
  uint32_t Attributes(const std::string& path) {
    uint32_t a = 0;
    EXPECT_TRUE(files::GetAttributes(path, a)) << path << ": " << LastErrorText();
    return a;
  }

  // Sorted, because the tests compare whole lists and do not rely on ListFolder's order.
  std::vector<std::string> Names(const std::string& folder) {
    std::vector<Entry> entries;
    EXPECT_TRUE(files::ListFolder(folder, entries)) << folder << ": " << LastErrorText();
    std::vector<std::string> names;
    for (const Entry& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(FilesTest, AttributesRoundTrip) {
  const uint32_t cases[] = {files::kReadOnly, files::kHidden, files::kSystem, files::kArchive,
                            files::kReadOnly | files::kHidden | files::kArchive};
  machine_.WriteFile("d:\\a.txt", "x");
  // Wine shows every file as archived, so the archive bit is only checked
  // where it was asked for.
  for (uint32_t wanted : cases) {
    ASSERT_TRUE(files::SetAttributes("d:\\a.txt", wanted)) << LastErrorText();
    uint32_t a = Attributes("d:\\a.txt");
    // 0x7 keeps the three lowest attribute bits and leaves the archive bit to the separate check
    // below.
    EXPECT_EQ(a & 0x7u, wanted & 0x7u) << "attributes " << wanted;
    if (wanted & files::kArchive) {
      EXPECT_TRUE(a & files::kArchive) << "attributes " << wanted;
    }
  }
  // kNormal clears the low bits again.
  ASSERT_TRUE(files::SetAttributes("d:\\a.txt", files::kNormal));
  EXPECT_EQ(Attributes("d:\\a.txt") & 0x7u, 0u);
  // A drive root reports the directory bit.
  EXPECT_TRUE(Attributes("d:\\") & files::kDirectory);

  uint32_t a = 0;
  EXPECT_FALSE(files::GetAttributes("d:\\missing.txt", a));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  // A missing folder inside the path gives kErrPathNotFound, while a missing last name gives
  // kErrFileNotFound.
  EXPECT_FALSE(files::GetAttributes("d:\\missing\\a.txt", a));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
}

TEST_F(FilesTest, ExistenceTellsFilesFromFolders) {
  machine_.WriteFile("d:\\sub\\a.txt", "x");
  EXPECT_TRUE(files::FileExists("d:\\sub\\a.txt"));
  EXPECT_TRUE(files::FileExists("D:\\SUB\\A.TXT"));  // without regard to case
  EXPECT_FALSE(files::FileExists("d:\\sub"));
  EXPECT_TRUE(files::FolderExists("d:\\sub"));
  EXPECT_TRUE(files::FolderExists("d:\\sub\\"));
  EXPECT_FALSE(files::FolderExists("d:\\sub\\a.txt"));
  EXPECT_TRUE(files::PathExists("d:\\sub"));
  EXPECT_TRUE(files::PathExists("d:\\sub\\a.txt"));
  EXPECT_FALSE(files::PathExists("d:\\sub\\b.txt"));
}

TEST_F(FilesTest, ReadOnlyFileCannotBeDeleted) {
  machine_.WriteFile("d:\\ro.txt", "keep");
  ASSERT_TRUE(files::SetAttributes("d:\\ro.txt", files::kReadOnly));
  // Deleting a read-only file fails with kErrAccessDenied, and the file's content stays.
  EXPECT_FALSE(files::DeleteFile("d:\\ro.txt"));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_EQ(machine_.ReadFile("d:\\ro.txt"), "keep");

  ASSERT_TRUE(files::SetAttributes("d:\\ro.txt", files::kNormal));
  EXPECT_TRUE(files::DeleteFile("d:\\ro.txt")) << LastErrorText();
  EXPECT_FALSE(machine_.Exists("d:\\ro.txt"));
  // A second delete of the same file reports kErrFileNotFound.
  EXPECT_FALSE(files::DeleteFile("d:\\ro.txt"));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(FilesTest, WriteAllReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  // A 5000-byte first write is replaced by a shorter text; the read below shows that no old bytes
  // remain.
  ASSERT_TRUE(files::WriteAll("d:\\hmi_inst.ini", std::string(5000, 'x'))) << LastErrorText();
  ASSERT_TRUE(files::WriteAll("d:\\hmi_inst.ini", "[GLOBAL]\r\nTyp=DONE\r\n")) << LastErrorText();
  EXPECT_EQ(machine_.ReadFile("d:\\hmi_inst.ini"), "[GLOBAL]\r\nTyp=DONE\r\n");
  // Only the target is listed, so WriteAll leaves no temporary file in the folder.
  EXPECT_EQ(Names("d:\\"), std::vector<std::string>{"hmi_inst.ini"});

  // Binary content and the empty file come back byte for byte.
  std::string bytes("a\0b\r\n\xff\x80", 7);
  // bytes is built with an explicit length of 7 because it holds a NUL, where construction from a
  // plain char pointer would stop.
  ASSERT_TRUE(files::WriteAll("d:\\bin.dat", bytes));
  EXPECT_EQ(machine_.ReadFile("d:\\bin.dat"), bytes);
  ASSERT_TRUE(files::WriteAll("d:\\bin.dat", ""));
  // size starts at 1, so reading 0 proves that GetSize wrote it.
  uint64_t size = 1;
  EXPECT_TRUE(files::GetSize("d:\\bin.dat", size));
  EXPECT_EQ(size, 0u);
}

TEST_F(FilesTest, WriteAllFailsOnReadOnlyTargetAndKeepsIt) {
  machine_.WriteFile("d:\\ro.ini", "old");
  ASSERT_TRUE(files::SetAttributes("d:\\ro.ini", files::kReadOnly));
  // The read-only target keeps its old content, and no temporary file is left beside it.
  EXPECT_FALSE(files::WriteAll("d:\\ro.ini", "new"));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_EQ(machine_.ReadFile("d:\\ro.ini"), "old");
  EXPECT_EQ(Names("d:\\"), std::vector<std::string>{"ro.ini"});
  // Read-only is cleared again, since a read-only file refuses deletion, as shown above.
  files::SetAttributes("d:\\ro.ini", files::kNormal);
}

TEST_F(FilesTest, WriteAllIntoMissingFolderFails) {
  EXPECT_FALSE(files::WriteAll("d:\\missing\\a.ini", "x"));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
  // The failed write creates no folder either.
  EXPECT_FALSE(machine_.Exists("d:\\missing"));
}

TEST_F(FilesTest, AppendCreatesThenExtends) {
  // The first Append creates the file and the second adds to its end.
  ASSERT_TRUE(files::Append("e:\\temp\\zelname.log", "one\r\n")) << LastErrorText();
  ASSERT_TRUE(files::Append("e:\\temp\\zelname.log", "two\r\n"));
  EXPECT_EQ(machine_.ReadFile("e:\\temp\\zelname.log"), "one\r\ntwo\r\n");
  EXPECT_FALSE(files::Append("e:\\missing\\zelname.log", "x"));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
}

// What FlushFile and MoveFileThrough have written through reaches the flush
// hook, and only that.
std::vector<std::string>* g_flushed = nullptr;

TEST_F(FilesTest, FlushAndMoveThroughReachTheFlushHook) {
  std::vector<std::string> flushed;
  g_flushed = &flushed;
  // The hook lambda captures nothing, so it reaches the test's vector through g_flushed.
  files::SetFlushHook([](const std::string& path) { g_flushed->push_back(path); });
  machine_.WriteFile("d:\\x\\old.adb", "old");
  ASSERT_TRUE(files::Append("d:\\x\\a.adb.tmp", "rows")) << LastErrorText();
  EXPECT_TRUE(files::FlushFile("d:\\x\\a.adb.tmp")) << LastErrorText();
  // A missing file and a folder are refused with different errors. Like the refused move below,
  // neither reaches the hook.
  const struct {
    const char* path;
    uint32_t error;
  } refused[] = {{"d:\\x\\missing.adb", kErrFileNotFound}, {"d:\\x", kErrAccessDenied}};
  for (const auto& r : refused) {
    EXPECT_FALSE(files::FlushFile(r.path)) << r.path;
    EXPECT_EQ(LastErrorCode(), r.error) << r.path;
  }
  // Without replace, an existing target is refused with kErrAlreadyExists, and old.adb is kept.
  EXPECT_FALSE(files::MoveFileThrough("d:\\x\\a.adb.tmp", "d:\\x\\old.adb", false));
  EXPECT_EQ(LastErrorCode(), kErrAlreadyExists);
  EXPECT_TRUE(files::MoveFileThrough("d:\\x\\a.adb.tmp", "d:\\x\\a.adb", false))
      << LastErrorText();
  // Cleared once the calls under test are done, so later file calls do not reach a vector that
  // goes out of scope here.
  files::SetFlushHook(nullptr);
  g_flushed = nullptr;
  EXPECT_EQ(machine_.ReadFile("d:\\x\\a.adb"), "rows");
  EXPECT_EQ(machine_.ReadFile("d:\\x\\old.adb"), "old");
  EXPECT_FALSE(machine_.Exists("d:\\x\\a.adb.tmp"));
  // The flush names the temporary file and the move-through names the destination, in that order.
  EXPECT_EQ(flushed, (std::vector<std::string>{"d:\\x\\a.adb.tmp", "d:\\x\\a.adb"}));
}

TEST_F(FilesTest, ReadAllOfMissingFileFails) {
  std::string data = "unchanged";
  // A missing file gives kErrFileNotFound; for a folder only the failure itself is checked.
  EXPECT_FALSE(files::ReadAll("d:\\none.ini", data));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(files::ReadAll("d:\\", data));  // a folder is no file
}

TEST_F(FilesTest, ListFolderGivesEntriesWithoutDots) {
  machine_.WriteFile("d:\\VELMORA\\a.txt", "abc");
  machine_.WriteFile("d:\\VELMORA\\Sub Folder\\b.txt", "");
  ASSERT_TRUE(files::SetAttributes("d:\\VELMORA\\a.txt", files::kReadOnly));
  std::vector<Entry> entries;
  ASSERT_TRUE(files::ListFolder("d:\\VELMORA", entries)) << LastErrorText();
  // Byte order puts uppercase 'S' before lowercase 'a', so "Sub Folder" sorts first.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Sub Folder");
  EXPECT_TRUE(entries[0].attributes & files::kDirectory);
  EXPECT_EQ(entries[1].name, "a.txt");
  // The size is the byte count of "abc".
  EXPECT_EQ(entries[1].size, 3u);
  EXPECT_TRUE(entries[1].attributes & files::kReadOnly);
  files::FileTime modified = 0;
  ASSERT_TRUE(files::GetModifiedTime("d:\\VELMORA\\a.txt", modified));
  // The listed time matches what GetModifiedTime reports for the same file.
  EXPECT_EQ(entries[1].modified, modified);
  // A trailing backslash names the same folder.
  EXPECT_EQ(Names("d:\\VELMORA\\"), (std::vector<std::string>{"Sub Folder", "a.txt"}));
  files::SetAttributes("d:\\VELMORA\\a.txt", files::kNormal);
}

TEST_F(FilesTest, ListFolderOfEmptyFolderAndEmptyDriveRoot) {
  // The folder is made by writing a file and deleting it, which leaves it empty.
  machine_.WriteFile("d:\\empty\\x", "");
  ASSERT_TRUE(files::DeleteFile("d:\\empty\\x"));
  EXPECT_TRUE(Names("d:\\empty").empty());
  // A drive root has no "." entry: listing an empty one still succeeds.
  EXPECT_TRUE(Names("f:\\").empty());
}

TEST_F(FilesTest, ListFolderOfMissingFolderFails) {
  // Starting with one entry shows that a failed listing clears the vector.
  std::vector<Entry> entries(1);
  EXPECT_FALSE(files::ListFolder("d:\\missing", entries));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
  EXPECT_TRUE(entries.empty());
}

TEST_F(FilesTest, CopyFileKeepsTimeAndAttributes) {
  const files::FileTime kTime = 127001520000000000ull;  // 2003-06-15 12:00 UTC
  machine_.WriteFile("d:\\src.exe", "program");
  ASSERT_TRUE(files::SetModifiedTime("d:\\src.exe", kTime)) << LastErrorText();
  ASSERT_TRUE(files::SetAttributes("d:\\src.exe", files::kReadOnly | files::kArchive));

  // failIfExists is set, but the target does not exist yet.
  ASSERT_TRUE(files::CopyFile("d:\\src.exe", "e:\\dst.exe", true)) << LastErrorText();
  EXPECT_EQ(machine_.ReadFile("e:\\dst.exe"), "program");
  files::FileTime copied = 0;
  ASSERT_TRUE(files::GetModifiedTime("e:\\dst.exe", copied));
  // The copy keeps the source's modified time and its read-only bit.
  EXPECT_EQ(copied, kTime);
  EXPECT_TRUE(Attributes("e:\\dst.exe") & files::kReadOnly);

  // failIfExists keeps the target; a read-only target refuses the copy.
  EXPECT_FALSE(files::CopyFile("d:\\src.exe", "e:\\dst.exe", true));
  EXPECT_EQ(LastErrorCode(), kErrFileExists);
  // Even without failIfExists, the read-only target refuses the copy with kErrAccessDenied.
  EXPECT_FALSE(files::CopyFile("d:\\src.exe", "e:\\dst.exe", false));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  files::SetAttributes("e:\\dst.exe", files::kNormal);
  // The target is made writable and rewritten with other content so that the overwrite below can
  // be seen.
  machine_.WriteFile("e:\\dst.exe", "other");
  EXPECT_TRUE(files::CopyFile("d:\\src.exe", "e:\\dst.exe", false)) << LastErrorText();
  EXPECT_EQ(machine_.ReadFile("e:\\dst.exe"), "program");

  // A missing source reports kErrFileNotFound.
  EXPECT_FALSE(files::CopyFile("d:\\none.exe", "e:\\x.exe", false));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  files::SetAttributes("d:\\src.exe", files::kNormal);
  files::SetAttributes("e:\\dst.exe", files::kNormal);
}

TEST_F(FilesTest, HiddenTargetRefusesCopyAndReadOnlyFolderRefusesRemoval) {
  machine_.WriteFile("d:\\src.ini", "s");
  machine_.WriteFile("d:\\hidden.ini", "h");
  ASSERT_TRUE(files::SetAttributes("d:\\hidden.ini", files::kHidden));
  // A hidden target refuses an overwriting copy with kErrAccessDenied, and its content stays.
  EXPECT_FALSE(files::CopyFile("d:\\src.ini", "d:\\hidden.ini", false));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_EQ(machine_.ReadFile("d:\\hidden.ini"), "h");

  // Wine keeps no read-only attribute on folders; where it is kept, as on
  // Windows, the folder stays.
  ASSERT_TRUE(files::CreateFolder("d:\\keep"));
  ASSERT_TRUE(files::SetAttributes("d:\\keep", files::kReadOnly));
  if (Attributes("d:\\keep") & files::kReadOnly) {
    EXPECT_FALSE(files::RemoveFolder("d:\\keep"));
    EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
    EXPECT_TRUE(files::FolderExists("d:\\keep"));
  }
}

TEST_F(FilesTest, MoveFileRenamesAndReplacesOnlyWhenAsked) {
  machine_.WriteFile("d:\\a.ini", "a");
  machine_.WriteFile("d:\\b.ini", "b");
  // Without the replace flag an existing target is kept and kErrAlreadyExists is set.
  EXPECT_FALSE(files::MoveFile("d:\\a.ini", "d:\\b.ini", false));
  EXPECT_EQ(LastErrorCode(), kErrAlreadyExists);
  EXPECT_EQ(machine_.ReadFile("d:\\b.ini"), "b");
  ASSERT_TRUE(files::MoveFile("d:\\a.ini", "d:\\b.ini", true)) << LastErrorText();
  EXPECT_EQ(machine_.ReadFile("d:\\b.ini"), "a");
  EXPECT_FALSE(machine_.Exists("d:\\a.ini"));

  // Across drives, and whole folders.
  ASSERT_TRUE(files::MoveFile("d:\\b.ini", "e:\\c.ini", false)) << LastErrorText();
  EXPECT_EQ(machine_.ReadFile("e:\\c.ini"), "a");
  machine_.WriteFile("d:\\old\\x.txt", "x");
  // A whole folder moves with its contents.
  ASSERT_TRUE(files::MoveFile("d:\\old", "d:\\new", false)) << LastErrorText();
  EXPECT_EQ(machine_.ReadFile("d:\\new\\x.txt"), "x");
  machine_.WriteFile("d:\\ro.ini", "ro");
  machine_.WriteFile("d:\\new.ini", "new");
  ASSERT_TRUE(files::SetAttributes("d:\\ro.ini", files::kReadOnly));
  // Replace does not get past a read-only target.
  EXPECT_FALSE(files::MoveFile("d:\\new.ini", "d:\\ro.ini", true));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_EQ(machine_.ReadFile("d:\\ro.ini"), "ro");
  files::SetAttributes("d:\\ro.ini", files::kNormal);
  // A missing source gives kErrFileNotFound, not kErrPathNotFound.
  EXPECT_FALSE(files::MoveFile("d:\\none", "d:\\other", false));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(FilesTest, FoldersAreCreatedOneLevelAndRemovedOnlyWhenEmpty) {
  EXPECT_TRUE(files::CreateFolder("d:\\VELMORA")) << LastErrorText();
  EXPECT_FALSE(files::CreateFolder("d:\\VELMORA"));
  EXPECT_EQ(LastErrorCode(), kErrAlreadyExists);
  // Only one level is created: with d:\a missing, d:\a\b fails with kErrPathNotFound.
  EXPECT_FALSE(files::CreateFolder("d:\\a\\b"));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);

  machine_.WriteFile("d:\\VELMORA\\x.txt", "x");
  // A folder that holds a file refuses removal with kErrDirNotEmpty.
  EXPECT_FALSE(files::RemoveFolder("d:\\VELMORA"));
  EXPECT_EQ(LastErrorCode(), kErrDirNotEmpty);
  ASSERT_TRUE(files::DeleteFile("d:\\VELMORA\\x.txt"));
  EXPECT_TRUE(files::RemoveFolder("d:\\VELMORA")) << LastErrorText();
  EXPECT_FALSE(files::FolderExists("d:\\VELMORA"));
}

TEST_F(FilesTest, SizeAndModifiedTime) {
  // 70000 bytes is more than a 16-bit count can hold.
  machine_.WriteFile("d:\\a.bin", std::string(70000, 'z'));
  uint64_t size = 0;
  ASSERT_TRUE(files::GetSize("d:\\a.bin", size));
  EXPECT_EQ(size, 70000u);
  const files::FileTime kTime = 127001520000000000ull;
  ASSERT_TRUE(files::SetModifiedTime("d:\\a.bin", kTime)) << LastErrorText();
  files::FileTime t = 0;
  ASSERT_TRUE(files::GetModifiedTime("d:\\a.bin", t));
  EXPECT_EQ(t, kTime);
  // Read-only files take a new time too (the copy engine relies on it).
  ASSERT_TRUE(files::SetAttributes("d:\\a.bin", files::kReadOnly));
  // 10,000,000 ticks of 100 ns is one second later.
  EXPECT_TRUE(files::SetModifiedTime("d:\\a.bin", kTime + 10000000)) << LastErrorText();
  files::SetAttributes("d:\\a.bin", files::kNormal);

  // For a missing file, both GetSize and SetModifiedTime fail with kErrFileNotFound.
  EXPECT_FALSE(files::GetSize("d:\\none", size));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_FALSE(files::SetModifiedTime("d:\\none", kTime));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(FilesTest, LongPathNameGivesTheNamesOnDisk) {
  machine_.WriteFile("e:\\Long Folder Name\\Long File Name.txt", "x");
  struct Case {
    const char* path;
    const char* expected;  // nullptr: the path does not exist
  } cases[] = {
      {"e:\\LONG FOLDER NAME\\long file name.TXT", "e:\\Long Folder Name\\Long File Name.txt"},
      {"e:\\long folder name\\", "e:\\Long Folder Name\\"},
      {"e:\\Long Folder Name\\.\\Long File Name.txt", "e:\\Long Folder Name\\.\\Long File Name.txt"},
      {"e:\\", "e:\\"},
      {"e:\\Long Folder Name\\none.txt", nullptr},
      {"e:\\none\\Long File Name.txt", nullptr},
  };
  for (const Case& c : cases) {
    std::string viaApi;
    std::string viaFind;
    // Each path goes through both LongPathName and the find-based fallback, which must agree on
    // success and failure.
    bool api = files::LongPathName(c.path, viaApi);
    bool find = files::win32::LongPathNameByFind(c.path, viaFind);
    if (c.expected == nullptr) {
      EXPECT_FALSE(api) << c.path;
      EXPECT_FALSE(find) << c.path;
      continue;
    }
    ASSERT_TRUE(api) << c.path << ": " << LastErrorText();
    ASSERT_TRUE(find) << c.path << ": " << LastErrorText();
    // Windows may keep the case of long names as written; the fallback
    // reads every name from the disk.
    EXPECT_TRUE(EqualNoCase(viaApi, c.expected)) << c.path << " gave " << viaApi;
    // The fallback must match exactly, stored case included, and it leaves a "." part as written.
    EXPECT_EQ(viaFind, c.expected) << c.path;
  }
}

// The full form of a path: what the project folder guards compare.
TEST_F(FilesTest, FullPathNameResolvesDotsSeparatorsRelativeAndShortNames) {
  const std::string longPath = "e:\\Long Folder Name\\Inner Long Folder";
  machine_.WriteFile(longPath + "\\a.txt", "x");
  std::string shortPath;
  // The short form must differ from the long one, or the cases below could not exercise short
  // names.
  ASSERT_TRUE(files::win32::ShortPathName(longPath, shortPath)) << LastErrorText();
  ASSERT_FALSE(EqualNoCase(shortPath, longPath)) << "no short names on this drive";
  const std::string previous = files::CurrentDirectory();
  // Relative cases resolve against this folder; the previous directory is restored at the end.
  ASSERT_TRUE(files::SetCurrentDirectory("e:\\Long Folder Name")) << LastErrorText();
  // A trailing separator or "." is dropped. A path not yet on disk is completed as written. '..'
  // above the drive root stays at the root.
  const struct {
    std::string path;
    std::string full;
  } cases[] = {
      {longPath, longPath},
      {shortPath, longPath},
      {shortPath + "\\.", longPath},
      {shortPath + "\\", longPath},
      {shortPath + "\\..\\Inner Long Folder\\", longPath},
      {shortPath + "\\New Folder\\Sub\\", longPath + "\\New Folder\\Sub"},  // not there yet
      {"e:/Long Folder Name/Inner Long Folder/", longPath},
      {"E:\\LONG FOLDER NAME\\inner long folder", longPath},
      {"Inner Long Folder", longPath},
      {"..\\Long Folder Name\\.\\Inner Long Folder", longPath},
      {"e:\\Long Folder Name\\..", "e:\\"},
      {"e:\\.", "e:\\"},
      {"e:\\..\\..", "e:\\"},
  };
  for (const auto& c : cases) {
    std::string full;
    ASSERT_TRUE(files::FullPathName(c.path, full)) << c.path << ": " << LastErrorText();
    // Windows may keep the case of long names as written.
    EXPECT_TRUE(EqualNoCase(full, c.full)) << c.path << " gave " << full;
  }
  std::string full = "kept";
  // An empty path fails and leaves the output untouched.
  EXPECT_FALSE(files::FullPathName("", full));
  EXPECT_EQ(full, "kept");
  EXPECT_TRUE(files::SetCurrentDirectory(previous)) << LastErrorText();
}

TEST_F(FilesTest, NameOnDiskKeepsTheStoredCase) {
  machine_.WriteFile("f:\\oem\\PanMain.EXE", "x");
  std::string name;
  ASSERT_TRUE(files::NameOnDisk("f:\\OEM\\panmain.exe", name)) << LastErrorText();
  // Only the last name comes back, in the case stored on disk.
  EXPECT_EQ(name, "PanMain.EXE");
  EXPECT_FALSE(files::NameOnDisk("f:\\oem\\none.exe", name));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  // Wildcards are refused, not matched.
  EXPECT_FALSE(files::NameOnDisk("f:\\oem\\*.exe", name));  // no patterns
}

TEST_F(FilesTest, CurrentDirectoryAndProgramPath) {
  ASSERT_TRUE(files::SetCurrentDirectory("e:\\temp")) << LastErrorText();
  EXPECT_TRUE(EqualNoCase(files::CurrentDirectory(), "e:\\temp")) << files::CurrentDirectory();
  EXPECT_FALSE(files::SetCurrentDirectory("e:\\missing"));
  // A missing folder reports kErrFileNotFound here, not kErrPathNotFound.
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);

  std::string program = files::ProgramPath();
  EXPECT_TRUE(EndsWithNoCase(program, "\\platform_win32_tests.exe")) << program;
  EXPECT_TRUE(files::FileExists(program));
  // ProgramDir is ProgramPath without its last backslash and name.
  EXPECT_EQ(files::ProgramDir() + "\\platform_win32_tests.exe", program);
}

}  // namespace
}  // namespace zel
