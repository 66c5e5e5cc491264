/*
 * Checks that the platform file layer gives Windows file behaviour over a Linux host folder tree:
 * names match in any case and in every path form, including \\PANEL1\d$ shares, relative and
 * drive-relative paths, and failures report Windows error codes. It also covers read-only and
 * hidden attributes, whole-file replacement by WriteAll, listings in NTFS order, copy and move,
 * the flush hook, the current folder, full path names, links, FIFOs and local-time text. Each test
 * works on its own TestMachine and uses HostOf, ReadHost and WriteHost to build host states the
 * layer cannot make and to check what it left on the host.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/posix/world.h"
#include "platform/scripthost.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::files {
namespace {

using test::HostOf;
using test::ReadHost;

class Files : public ::testing::Test {
 protected:
  test::TestMachine machine;
};

TEST_F(Files, NamesMatchWithoutCaseInEveryForm) {
  machine.WriteFile("d:\\Velmora\\hmi_inst.ini", "job");
  // Set with a lowercase name, the current folder still resolves to d:\Velmora for the relative
  // forms below.
  ASSERT_TRUE(SetCurrentDirectory("d:\\velmora"));
  // The forms are: any case, forward slashes, .. after a missing folder, a trailing dot and space,
  // this machine's d$ share in any case, a name relative to the current folder, .. from it, a path
  // rooted on the current drive, and a drive-relative name. The missing\.. form only works if ..
  // is taken away before any folder is looked up.
  const char* same[] = {
      "d:\\Velmora\\hmi_inst.ini",
      "D:\\VELMORA\\HMI_INST.INI",
      "d:/velmora/Hmi_Inst.ini",
      "d:\\Velmora\\missing\\..\\hmi_inst.ini",
      "d:\\Velmora\\.\\hmi_inst.ini. ",
      "\\\\PANEL1\\d$\\velmora\\hmi_inst.ini",
      "\\\\panel1\\D$\\VELMORA\\hmi_inst.ini",
      "hmi_inst.ini",
      "..\\Velmora\\HMI_INST.ini",
      "\\Velmora\\hmi_inst.ini",
      "d:hmi_inst.ini",
  };
  for (const char* path : same) {
    std::string data;
    EXPECT_TRUE(ReadAll(path, data)) << path << ": " << LastErrorText();
    EXPECT_EQ(data, "job") << path;
  }
}

TEST_F(Files, PathsThatNameNothingFailWithWindowsErrors) {
  machine.WriteFile("d:\\Velmora\\hmi_inst.ini", "job");
  // An unknown drive gives path-not-found and an unknown server bad-net-path. A known server with
  // a share for a drive it lacks (g$), or with a share that is no drive letter (data), gives
  // bad-net-name. A missing folder gives path-not-found, but a missing file in a present folder
  // gives file-not-found. A file used as a folder gives path-not-found, and a trailing backslash
  // after a file or a wildcard gives invalid-name.
  const struct {
    const char* path;
    uint32_t error;
  } cases[] = {
      {"g:\\x.ini", kErrPathNotFound},
      {"\\\\OTHER\\d$\\x.ini", kErrBadNetPath},
      {"\\\\PANEL1\\g$\\x.ini", kErrBadNetName},
      {"\\\\PANEL1\\data\\x.ini", kErrBadNetName},
      {"d:\\missing\\x.ini", kErrPathNotFound},
      {"d:\\Velmora\\missing.ini", kErrFileNotFound},
      {"d:\\Velmora\\hmi_inst.ini\\x", kErrPathNotFound},
      {"d:\\Velmora\\hmi_inst.ini\\", kErrInvalidName},
      {"d:\\Velmora\\*.ini", kErrInvalidName},
  };
  for (const auto& c : cases) {
    // Resets the code so that a call failing without setting one cannot pass on the previous
    // case's code.
    SetLastErrorCode(0);
    std::string data;
    EXPECT_FALSE(ReadAll(c.path, data)) << c.path;
    EXPECT_EQ(LastErrorCode(), c.error) << c.path;
    EXPECT_FALSE(PathExists(c.path)) << c.path;
  }
  // A single path part of 256 characters is refused with filename-too-long.
  std::string name(256, 'x');
  EXPECT_FALSE(WriteAll("d:\\" + name, "x"));
  EXPECT_EQ(LastErrorCode(), kErrFilenameTooLong);
}

TEST_F(Files, SharesReachAnotherWorldsDrive) {
  // \\PANEL2\d$ is the d: drive of a second panel.
  std::string other = world::Folder() + "/panel2/drives/d";
  // The host folder is spelled in a different case from the paths used below, so names behind the
  // share also match without case.
  ASSERT_EQ(std::system(("mkdir -p '" + other + "/VELMORA'").c_str()), 0);
  test::WriteHost(other + "/VELMORA/Hmi_Inst.ini", "remote");
  // The Shares value maps the share name to a folder given relative to world::Folder(), and it is
  // set before the share is used.
  ASSERT_TRUE(world::SetWorldValue("Shares", "\\\\PANEL2\\d$", "panel2/drives/d"));

  std::string data;
  EXPECT_TRUE(ReadAll("\\\\panel2\\D$\\velmora\\HMI_INST.INI", data));
  EXPECT_EQ(data, "remote");
  EXPECT_TRUE(WriteAll("\\\\PANEL2\\d$\\VELMORA\\new.ini", "x"));
  EXPECT_EQ(ReadHost(other + "/VELMORA/new.ini"), "x");
  // No c$ is mapped for PANEL2, so it reports bad-net-name, while the share root d$ itself counts
  // as a folder.
  EXPECT_FALSE(FolderExists("\\\\PANEL2\\c$"));
  EXPECT_EQ(LastErrorCode(), kErrBadNetName);
  EXPECT_TRUE(FolderExists("\\\\PANEL2\\d$"));
}

TEST_F(Files, NewNamesKeepTheirCaseAndExistingOnesKeepTheDisksCase) {
  ASSERT_TRUE(CreateFolder("d:\\NewDir"));
  ASSERT_TRUE(WriteAll("d:\\newdir\\MixedCase.TXT", "1"));
  // The second write finds MixedCase.TXT in NewDir under another case and replaces its content,
  // keeping the name on disk.
  ASSERT_TRUE(WriteAll("D:\\NEWDIR\\MIXEDCASE.txt", "2"));
  std::vector<Entry> entries;
  ASSERT_TRUE(ListFolder("d:\\", entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "NewDir");
  ASSERT_TRUE(ListFolder("d:\\newdir", entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "MixedCase.TXT");
  EXPECT_EQ(machine.ReadFile("d:\\NewDir\\MixedCase.TXT"), "2");

  std::string longPath, name;
  // Existing parts come back in the disk's case while the drive letter stays as given. A trailing
  // backslash is kept, and a missing last part fails with file-not-found.
  EXPECT_TRUE(LongPathName("D:\\NEWDIR\\mixedcase.txt", longPath));
  EXPECT_EQ(longPath, "D:\\NewDir\\MixedCase.TXT");
  EXPECT_TRUE(LongPathName("e:\\TEMP\\", longPath));
  EXPECT_EQ(longPath, "e:\\temp\\");
  EXPECT_TRUE(NameOnDisk("d:\\newdir\\MIXEDCASE.TXT", name));
  EXPECT_EQ(name, "MixedCase.TXT");
  EXPECT_FALSE(LongPathName("d:\\newdir\\gone.txt", longPath));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(Files, AttributesAreKeptAndReported) {
  machine.WriteFile("d:\\a.txt", "x");
  uint32_t a = 0;
  ASSERT_TRUE(GetAttributes("d:\\a.txt", a));
  // A file new on the machine reports only kArchive, and a drive root only kDirectory.
  EXPECT_EQ(a, kArchive);
  ASSERT_TRUE(GetAttributes("d:\\", a));
  EXPECT_EQ(a, kDirectory);

  ASSERT_TRUE(SetAttributes("d:\\A.TXT", kReadOnly | kHidden | kSystem));
  ASSERT_TRUE(GetAttributes("d:\\a.txt", a));
  EXPECT_EQ(a, kReadOnly | kHidden | kSystem);
  // kNormal replaces all the attributes set before it.
  ASSERT_TRUE(SetAttributes("d:\\a.txt", kNormal));
  ASSERT_TRUE(GetAttributes("d:\\a.txt", a));
  EXPECT_EQ(a, kNormal);

  ASSERT_TRUE(CreateFolder("d:\\sub"));
  ASSERT_TRUE(SetAttributes("d:\\sub", kHidden));
  ASSERT_TRUE(GetAttributes("d:\\sub", a));
  // A folder reports kDirectory beside the attributes set on it.
  EXPECT_EQ(a, kHidden | kDirectory);
}

TEST_F(Files, ReadOnlyFilesRefuseChanges) {
  machine.WriteFile("d:\\ro.ini", "original");
  machine.WriteFile("d:\\other.ini", "other");
  ASSERT_TRUE(SetAttributes("d:\\ro.ini", kReadOnly));

  // Each op is a capture-free lambda held as a plain function pointer. Each must fail with
  // access-denied and leave ro.ini unchanged, including DeleteFile under another case and a
  // MoveFile that is allowed to replace.
  const struct {
    const char* what;
    bool (*op)();
  } ops[] = {
      {"DeleteFile", [] { return DeleteFile("d:\\RO.INI"); }},
      {"WriteAll", [] { return WriteAll("d:\\ro.ini", "new"); }},
      {"Append", [] { return Append("d:\\ro.ini", "more"); }},
      {"MoveFile replace", [] { return MoveFile("d:\\other.ini", "d:\\ro.ini", true); }},
      {"CopyFile", [] { return CopyFile("d:\\other.ini", "d:\\ro.ini", false); }},
  };
  for (const auto& o : ops) {
    SetLastErrorCode(0);
    EXPECT_FALSE(o.op()) << o.what;
    EXPECT_EQ(LastErrorCode(), kErrAccessDenied) << o.what;
    EXPECT_EQ(machine.ReadFile("d:\\ro.ini"), "original") << o.what;
  }
  // The refused move did not take its source away.
  EXPECT_TRUE(machine.Exists("d:\\other.ini"));

  // Renaming a read-only file is allowed, and a copy takes its attributes along.
  ASSERT_TRUE(CopyFile("d:\\ro.ini", "d:\\copy.ini", true));
  uint32_t a;
  ASSERT_TRUE(GetAttributes("d:\\copy.ini", a));
  EXPECT_EQ(a & kReadOnly, kReadOnly);
  EXPECT_TRUE(MoveFile("d:\\ro.ini", "d:\\moved.ini", false));
  // Read-only is cleared first, as DeleteFile refuses a read-only file, which the table above
  // checks.
  EXPECT_TRUE(SetAttributes("d:\\moved.ini", kNormal));
  EXPECT_TRUE(DeleteFile("d:\\moved.ini"));
}

TEST_F(Files, HiddenTargetRefusesCopyAndReadOnlyFolderRefusesRemoval) {
  machine.WriteFile("d:\\src.ini", "s");
  machine.WriteFile("d:\\hidden.ini", "h");
  ASSERT_TRUE(SetAttributes("d:\\hidden.ini", kHidden));
  // Even with overwrite allowed, a hidden target is refused with access-denied.
  EXPECT_FALSE(CopyFile("d:\\src.ini", "d:\\hidden.ini", false));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);

  ASSERT_TRUE(CreateFolder("d:\\keep"));
  ASSERT_TRUE(SetAttributes("d:\\keep", kReadOnly));
  EXPECT_FALSE(RemoveFolder("d:\\keep"));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
}

TEST_F(Files, ForcedFolderDeleteRemovesReadOnlyContent) {
  machine.WriteFile("d:\\VELMORA\\oem\\a.ini", "a");
  machine.WriteFile("d:\\VELMORA\\b.ini", "b");
  ASSERT_TRUE(SetAttributes("d:\\VELMORA\\oem\\a.ini", kReadOnly));
  // Both the file and its folder are read-only, so a plain delete would be refused at each level.
  ASSERT_TRUE(SetAttributes("d:\\VELMORA\\oem", kReadOnly));
  // A linked folder inside goes as a link: what it leads to stays.
  machine.WriteFile("d:\\other\\c.ini", "c");
  ASSERT_EQ(::symlink(HostOf("d:\\other").c_str(),
                      (HostOf("d:\\VELMORA\\oem") + "/linked").c_str()),
            0);
  EXPECT_TRUE(script::DeleteFolderForce("D:\\velmora"));
  EXPECT_FALSE(machine.Exists("d:\\VELMORA"));
  EXPECT_TRUE(machine.Exists("d:\\"));
  EXPECT_EQ(machine.ReadFile("d:\\other\\c.ini"), "c");
  // The folder is gone, so a second call fails with path-not-found.
  EXPECT_FALSE(script::DeleteFolderForce("d:\\VELMORA"));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
}

TEST_F(Files, ListingGivesDiskNamesInNtfsOrder) {
  machine.WriteFile("d:\\list\\b.txt", "bb");
  machine.WriteFile("d:\\list\\A.txt", "a");
  machine.WriteFile("d:\\list\\_x", "");
  ASSERT_TRUE(CreateFolder("d:\\list\\C"));
  ASSERT_TRUE(SetAttributes("d:\\list\\b.txt", kHidden));
  // A temporary file of an interrupted write stays out of the listing.
  test::WriteHost(HostOf("d:\\list") + "/.zelname-tmp-b.txt.1.1", "partial");

  std::vector<Entry> entries;
  ASSERT_TRUE(ListFolder("D:\\LIST", entries));
  // Names are compared as if uppercased, giving A, b, C and then _x, since '_' sits above 'Z' in
  // ASCII. The temporary file is not counted.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "A.txt");
  EXPECT_EQ(entries[1].name, "b.txt");
  // Setting kHidden replaced the file's kArchive, and the size is the byte count of "bb".
  EXPECT_EQ(entries[1].attributes, kHidden);
  EXPECT_EQ(entries[1].size, 2u);
  EXPECT_EQ(entries[2].name, "C");
  EXPECT_EQ(entries[2].attributes, kDirectory);
  EXPECT_EQ(entries[3].name, "_x");

  // A missing folder gives path-not-found; a file given as the folder gives kErrDirectory.
  EXPECT_FALSE(ListFolder("d:\\nothing", entries));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
  EXPECT_FALSE(ListFolder("d:\\list\\A.txt", entries));
  EXPECT_EQ(LastErrorCode(), kErrDirectory);
}

TEST_F(Files, WriteAllReplacesTheFileAsAWhole) {
  machine.WriteFile("d:\\job.ini", "old content");
  // A reader that opened the old file keeps seeing it whole.
  int fd = ::open(HostOf("d:\\job.ini").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAll("d:\\JOB.INI", "new"));
  char buf[32] = {};
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  ::close(fd);
  // pread at offset 0 still returns the old text, so WriteAll put a new file in the name's place
  // rather than rewriting the old one.
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "old content");
  EXPECT_EQ(machine.ReadFile("d:\\job.ini"), "new");

  std::vector<Entry> entries;
  ASSERT_TRUE(ListFolder("d:\\", entries));
  EXPECT_EQ(entries.size(), 1u);
  // Reads the host folder directly, counting names that do not start with '.', which leaves out .
  // and ..
  DIR* d = ::opendir(HostOf("d:\\").c_str());
  int hostEntries = 0;
  while (struct dirent* e = ::readdir(d)) hostEntries += e->d_name[0] != '.';
  ::closedir(d);
  EXPECT_EQ(hostEntries, 1) << "no temporary file is left behind";

  EXPECT_FALSE(WriteAll("d:\\missing\\x.ini", "x"));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
  // e:\temp is a folder, so writing to it as a file gives access-denied.
  EXPECT_FALSE(WriteAll("e:\\temp", "x"));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  // Append adds to an existing file and creates a missing one.
  EXPECT_TRUE(Append("d:\\job.ini", "+1"));
  EXPECT_TRUE(Append("d:\\log.txt", "first"));
  EXPECT_EQ(machine.ReadFile("d:\\job.ini"), "new+1");
  EXPECT_EQ(machine.ReadFile("d:\\log.txt"), "first");
}

TEST_F(Files, CopyKeepsTimeAndRefusesExistingTargetsWhenAsked) {
  // The length 3 keeps the NUL byte, which the copy must carry over.
  machine.WriteFile("d:\\src.bin", std::string("a\0b", 3));
  const FileTime t = 127280000000000000ull;  // 2004-05-05
  ASSERT_TRUE(SetModifiedTime("d:\\src.bin", t));
  ASSERT_TRUE(CopyFile("d:\\SRC.BIN", "e:\\copy.bin", true));
  EXPECT_EQ(machine.ReadFile("e:\\copy.bin"), std::string("a\0b", 3));
  FileTime copied = 0;
  ASSERT_TRUE(GetModifiedTime("e:\\copy.bin", copied));
  EXPECT_EQ(copied, t);
  uint64_t size = 0;
  ASSERT_TRUE(GetSize("e:\\copy.bin", size));
  EXPECT_EQ(size, 3u);

  // The target exists under another case, so with true the copy fails with file-exists; a copy
  // onto its own source gives sharing-violation.
  EXPECT_FALSE(CopyFile("d:\\src.bin", "e:\\COPY.BIN", true));
  EXPECT_EQ(LastErrorCode(), kErrFileExists);
  EXPECT_FALSE(CopyFile("d:\\src.bin", "d:\\SRC.bin", false));
  EXPECT_EQ(LastErrorCode(), kErrSharingViolation);
  EXPECT_FALSE(CopyFile("d:\\none.bin", "e:\\x.bin", false));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  // A missing source gives file-not-found; a missing target folder gives path-not-found.
  EXPECT_FALSE(CopyFile("d:\\src.bin", "e:\\no\\x.bin", false));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
}

TEST_F(Files, MoveRenamesFilesAndFolders) {
  machine.WriteFile("d:\\x\\a.txt", "a");
  machine.WriteFile("d:\\x\\b.txt", "b");
  // Only the case changes.
  ASSERT_TRUE(MoveFile("d:\\x\\a.txt", "d:\\X\\A.TXT", false));
  std::string name;
  // The disk now shows the new case, and the old spelling still finds the file.
  ASSERT_TRUE(NameOnDisk("d:\\x\\a.txt", name));
  EXPECT_EQ(name, "A.TXT");

  // MoveFile reports already-exists where CopyFile reports file-exists; with true it replaces
  // b.txt.
  EXPECT_FALSE(MoveFile("d:\\x\\a.txt", "d:\\x\\b.txt", false));
  EXPECT_EQ(LastErrorCode(), kErrAlreadyExists);
  ASSERT_TRUE(MoveFile("d:\\x\\a.txt", "d:\\x\\b.txt", true));
  EXPECT_EQ(machine.ReadFile("d:\\x\\b.txt"), "a");
  EXPECT_FALSE(machine.Exists("d:\\x\\a.txt"));

  // A folder moves to another drive together with its content.
  ASSERT_TRUE(MoveFile("d:\\x", "e:\\y", false));
  EXPECT_EQ(machine.ReadFile("e:\\y\\b.txt"), "a");
  // A folder cannot be moved into itself.
  EXPECT_FALSE(MoveFile("e:\\y", "e:\\y\\inner", false));
}

// What FlushFile and MoveFileThrough have written through reaches the flush
// hook, and only that.
std::vector<std::string>* g_flushed = nullptr;

// The hook lambda captures nothing, so it reaches the test's list through g_flushed. Both are
// cleared before the checks.
TEST_F(Files, FlushAndMoveThroughReachTheFlushHook) {
  std::vector<std::string> flushed;
  g_flushed = &flushed;
  files::SetFlushHook([](const std::string& path) { g_flushed->push_back(path); });
  machine.WriteFile("d:\\x\\old.adb", "old");
  ASSERT_TRUE(files::Append("d:\\x\\a.adb.tmp", "rows")) << LastErrorText();
  EXPECT_TRUE(files::FlushFile("d:\\x\\a.adb.tmp")) << LastErrorText();
  const struct {
    const char* path;
    uint32_t error;
  } refused[] = {{"d:\\x\\missing.adb", kErrFileNotFound}, {"d:\\x", kErrAccessDenied}};
  for (const auto& r : refused) {
    EXPECT_FALSE(files::FlushFile(r.path)) << r.path;
    EXPECT_EQ(LastErrorCode(), r.error) << r.path;
  }
  // A target that exists is refused with already-exists, and nothing is flushed.
  EXPECT_FALSE(files::MoveFileThrough("d:\\x\\a.adb.tmp", "d:\\x\\old.adb", false));
  EXPECT_EQ(LastErrorCode(), kErrAlreadyExists);
  EXPECT_TRUE(files::MoveFileThrough("d:\\x\\a.adb.tmp", "d:\\x\\a.adb", false))
      << LastErrorText();
  files::SetFlushHook(nullptr);
  g_flushed = nullptr;
  EXPECT_EQ(machine.ReadFile("d:\\x\\a.adb"), "rows");
  EXPECT_EQ(machine.ReadFile("d:\\x\\old.adb"), "old");
  EXPECT_FALSE(machine.Exists("d:\\x\\a.adb.tmp"));
  // Only the temporary file from FlushFile and the target of the successful MoveFileThrough reach
  // the hook, in that order.
  EXPECT_EQ(flushed, (std::vector<std::string>{"d:\\x\\a.adb.tmp", "d:\\x\\a.adb"}));
}

TEST_F(Files, FolderErrorsAreWindowsErrors) {
  ASSERT_TRUE(CreateFolder("d:\\f"));
  // Creating a folder that exists under another case gives already-exists; a missing parent gives
  // path-not-found.
  EXPECT_FALSE(CreateFolder("D:\\F"));
  EXPECT_EQ(LastErrorCode(), kErrAlreadyExists);
  EXPECT_FALSE(CreateFolder("d:\\no\\f"));
  EXPECT_EQ(LastErrorCode(), kErrPathNotFound);
  machine.WriteFile("d:\\f\\x.txt", "");
  // A folder holding a file gives dir-not-empty, a file given as a folder gives kErrDirectory, and
  // DeleteFile on a folder gives access-denied.
  EXPECT_FALSE(RemoveFolder("d:\\f"));
  EXPECT_EQ(LastErrorCode(), kErrDirNotEmpty);
  EXPECT_FALSE(RemoveFolder("d:\\f\\x.txt"));
  EXPECT_EQ(LastErrorCode(), kErrDirectory);
  EXPECT_FALSE(DeleteFile("d:\\f"));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_TRUE(DeleteFile("d:\\f\\X.TXT"));
  EXPECT_TRUE(RemoveFolder("d:\\f"));
  // A drive root cannot be removed.
  EXPECT_FALSE(RemoveFolder("d:\\"));

  EXPECT_TRUE(FolderExists("e:\\TEMP"));
  EXPECT_FALSE(FileExists("e:\\temp"));
  machine.WriteFile("e:\\temp\\f.txt", "");
  EXPECT_TRUE(FileExists("e:\\temp\\F.TXT"));
  EXPECT_FALSE(FolderExists("e:\\temp\\f.txt"));
}

TEST_F(Files, CurrentDirectoryAndProgramDirComeFromTheWorld) {
  EXPECT_EQ(CurrentDirectory(), "c:\\");
  EXPECT_EQ(ProgramDir(), "c:\\RunOEM\\Seq");
  EXPECT_EQ(ProgramPath(), "c:\\RunOEM\\Seq\\zelname.exe");
  ASSERT_TRUE(SetCurrentDirectory("e:\\temp\\"));
  // The trailing backslash is dropped.
  EXPECT_EQ(CurrentDirectory(), "e:\\temp");
  machine.WriteFile("e:\\temp\\here.txt", "h");
  EXPECT_TRUE(FileExists("here.txt"));
  EXPECT_FALSE(SetCurrentDirectory("e:\\temp\\here.txt"));
  EXPECT_EQ(LastErrorCode(), kErrDirectory);
  EXPECT_FALSE(SetCurrentDirectory("e:\\none"));
  // A failed change leaves the current folder as it was.
  EXPECT_EQ(CurrentDirectory(), "e:\\temp");
}

// The full form of a path: what the project folder guards compare.
TEST_F(Files, FullPathNameFollowsTheWorldsPathRules) {
  machine.WriteFile("d:\\Runtime\\V6.3\\zelname.exe", "MZ");
  machine.WriteFile("d:\\Projects\\Line5\\hmi.ver", "[GLOBAL]\r\n");
  ASSERT_TRUE(SetCurrentDirectory("d:\\Projects"));
  // Existing parts take the disk's case, while the drive letter and the share part keep the
  // spelling given. Extra and trailing separators, ".", and a trailing dot and space are dropped,
  // and .. stops at the root. Parts that do not exist, even on a missing drive, keep their
  // spelling.
  const struct {
    const char* path;
    const char* full;
  } cases[] = {
      {"d:\\Runtime\\V6.3", "d:\\Runtime\\V6.3"},
      {"D:\\RUNTIME\\v6.3\\.", "D:\\Runtime\\V6.3"},  // the disk's names
      {"d:/Runtime/V6.3/", "d:\\Runtime\\V6.3"},
      {"d:\\Runtime\\V6.3\\\\", "d:\\Runtime\\V6.3"},
      {"d:\\Projects\\..\\Runtime\\V6.3", "d:\\Runtime\\V6.3"},
      {"d:\\Projects\\..", "d:\\"},
      {"d:\\.", "d:\\"},
      {"d:", "d:\\Projects"},  // the current folder of that drive
      {"d:\\..\\..", "d:\\"},
      {"Line5", "d:\\Projects\\Line5"},
      {"..\\Runtime\\V6.3\\", "d:\\Runtime\\V6.3"},
      {"\\Runtime", "d:\\Runtime"},
      {"d:\\Projects\\New\\Sub\\", "d:\\Projects\\New\\Sub"},  // not there yet
      {"d:\\Runtime\\V6.3. ", "d:\\Runtime\\V6.3"},
      {"\\\\panel1\\D$\\runtime\\", "\\\\panel1\\D$\\Runtime"},
      {"\\\\PANEL1\\d$\\", "\\\\PANEL1\\d$"},
      {"x:\\none\\..\\y", "x:\\y"},  // a drive the machine lacks
  };
  for (const auto& c : cases) {
    std::string full;
    ASSERT_TRUE(FullPathName(c.path, full)) << c.path << ": " << LastErrorText();
    EXPECT_EQ(full, c.full) << c.path;
  }
  // On failure the output keeps its earlier value; an empty path and paths holding | or a double
  // quote fail.
  std::string full = "kept";
  for (const char* bad : {"", "d:\\a|b", "d:\\a\"b"}) {
    EXPECT_FALSE(FullPathName(bad, full)) << bad;
    EXPECT_EQ(full, "kept") << bad;
  }
}

// Links stand for Windows links, and only within the machine; FIFOs and
// the like are no files Windows could open.
TEST_F(Files, LinksAndSpecialFilesBehaveAsWindowsWouldSeeThem) {
  machine.WriteFile("d:\\tree\\real\\a.txt", "a");
  // mkdtemp fills in the X's in place, making a host folder outside the machine.
  char outside[] = "/tmp/zel-outside-XXXXXX";
  ASSERT_NE(::mkdtemp(outside), nullptr);
  test::WriteHost(std::string(outside) + "/secret.txt", "host");
  const std::string tree = HostOf("d:\\tree");
  // out and secret.txt lead outside the machine, inside leads to a folder within it, loop points
  // back to tree's own folder, and pipe is a FIFO.
  ASSERT_EQ(::symlink(outside, (tree + "/out").c_str()), 0);
  ASSERT_EQ(::symlink((std::string(outside) + "/secret.txt").c_str(), (tree + "/secret.txt").c_str()), 0);
  ASSERT_EQ(::symlink((tree + "/real").c_str(), (tree + "/inside").c_str()), 0);
  ASSERT_EQ(::symlink("..", (tree + "/real/loop").c_str()), 0);
  ASSERT_EQ(::mkfifo((tree + "/pipe").c_str(), 0666), 0);

  std::vector<Entry> entries;
  ASSERT_TRUE(ListFolder("d:\\tree", entries));
  std::vector<std::pair<std::string, uint32_t>> listed;
  // Only the directory and reparse-point bits are compared.
  for (const Entry& e : entries) listed.emplace_back(e.name, e.attributes & (kDirectory | kReparsePoint));
  // Links that leave the machine are not listed; a link within it shows as a linked folder, and
  // the FIFO shows neither bit.
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, uint32_t>>{
                        {"inside", kDirectory | kReparsePoint}, {"pipe", 0}, {"real", kDirectory}}));

  std::string data;
  // Links out of the machine neither exist nor read, in any case.
  for (const char* path : {"d:\\tree\\out", "D:\\TREE\\OUT", "d:\\tree\\secret.txt",
                           "D:\\Tree\\Secret.TXT"}) {
    EXPECT_FALSE(PathExists(path)) << path;
    EXPECT_FALSE(ReadAll(path, data)) << path;
  }
  EXPECT_TRUE(ReadAll("D:\\TREE\\Inside\\A.txt", data));
  EXPECT_EQ(data, "a");
  // real\loop leads back to tree, so real is found again through it.
  EXPECT_TRUE(FolderExists("d:\\tree\\real\\loop\\real"));

  // Reading or copying the FIFO fails with access-denied and leaves no copy.
  EXPECT_FALSE(ReadAll("d:\\tree\\pipe", data));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_FALSE(CopyFile("d:\\tree\\pipe", "d:\\copy.txt", false));
  EXPECT_EQ(LastErrorCode(), kErrAccessDenied);
  EXPECT_FALSE(PathExists("d:\\copy.txt"));
  EXPECT_FALSE(Append("d:\\tree\\pipe", "x")) << "no reader: refused, not blocked";
  // None of the calls above changed the outside file.
  EXPECT_EQ(ReadHost(std::string(outside) + "/secret.txt"), "host");
  std::system(("rm -rf " + std::string(outside)).c_str());
}

TEST_F(Files, LastModifiedTextIsLocalTime) {
  // TZ is set to UTC so local time equals UTC here; the old value, or its absence, is restored at
  // the end.
  const char* tz = std::getenv("TZ");
  std::string savedTz = tz ? tz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  machine.WriteFile("d:\\t.exe", "x");
  // 2004-05-06 07:08:09 UTC.
  ASSERT_TRUE(SetModifiedTime("d:\\t.exe", (1083827289ull + 11644473600ull) * 10000000ull));
  std::string text;
  EXPECT_TRUE(script::GetLastModifiedText("D:\\T.EXE", text));
  // The text gives day, month and year separated by dots, then the time.
  EXPECT_EQ(text, "06.05.2004 07:08:09");
  EXPECT_FALSE(script::GetLastModifiedText("d:\\none.exe", text));
  if (tz)
    ::setenv("TZ", savedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace zel::files
