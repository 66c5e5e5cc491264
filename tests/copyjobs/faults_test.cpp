// Bad input and faults during a copy run: every case ends with the run's
// result code and its report, and nothing that was there before is lost.
#include <gtest/gtest.h>

#include <functional>

#include "copyjobs/copy_jobs.h"
#include "platform/clock.h"
#include "platform/clock_impl.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/processes.h"
#include "process/process_info.h"
#include "startup/globals.h"
#include "startup/waiting.h"
#include "tests/support/fixture_paths.h"
#include "tests/support/test_machine.h"

#ifndef _WIN32
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

std::vector<std::string> g_questions;
int Answer(const std::string& prompt, int, const std::string& title) {
  g_questions.push_back(title + "|" + prompt);
  return ui::kIdNo;
}

class CopyFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    State().LogFile = "e:\\temp\\zelname.log";
    Jobs() = CopyJobState();
    form.Add("Frame1", "Frame", {{"Caption", ""}});
    form.Add("Label3", "Label", {{"Caption", ""}});
    form.Add("File1", "FileListBox", {{"Hidden", "False"}});
    form.Add("ProgressBar1", "ProgressBar", {{"Max", "100"}, {"Value", "0"}});
    form.Add("lblError", "TextBox", {{"Visible", "False"}, {"Text", ""}});
    SetProgressForm(&form, "", "op", "From:", "", "To:", "", "File: ");
    ResetCopyJobs();
    g_questions.clear();
    ui::SetMessageBoxHook(Answer);
  }
  void TearDown() override {
    ui::SetMessageBoxHook(nullptr);
    ResetState();
  }
  void Files(const std::string& folder, std::initializer_list<const char*> names) {
    for (const char* n : names) machine.WriteFile(folder + "\\" + n, std::string("data of ") + n);
  }
  // The reports of the run, one per line of the red error box.
  std::vector<std::string> Reports() {
    std::vector<std::string> lines;
    std::string text = form.Get("lblError", "Text");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      if (end > start) lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  // Names in a folder that a copy left behind: the engine's temporary
  // files and, on Linux, the platform layer's own.
  std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    std::vector<files::Entry> entries;
    if (files::ListFolder(folder, entries))
      for (const files::Entry& e : entries)
        if (e.name.find("~zel") != std::string::npos) names.push_back(e.name);
#ifndef _WIN32
    std::string host;
    if (world::ToHostPath(folder, host))
      if (DIR* d = ::opendir(host.c_str())) {
        while (struct dirent* e = ::readdir(d))
          if (std::strncmp(e->d_name, ".zelname-tmp-", 13) == 0) names.push_back(e->d_name);
        ::closedir(d);
      }
#endif
    return names;
  }
  test::TestMachine machine;
  ui::Form form{"TestProgress"};
};

TEST_F(CopyFaults, SourceFolderGoneBetweenQueueingAndRunning) {
  Files("d:\\gone", {"a.txt"});
  Files("d:\\here", {"b.txt"});
  machine.WriteFile("e:\\t\\a.txt", "old a");
  ConfigCopyJob("d:\\gone", "e:\\t", "*.*", "", true);
  ConfigCopyJob("d:\\here", "e:\\t", "*.*", "", true);
  ASSERT_TRUE(files::DeleteFile("d:\\gone\\a.txt"));
  ASSERT_TRUE(files::RemoveFolder("d:\\gone"));

  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_EQ(machine.ReadFile("e:\\t\\a.txt"), "old a");
  EXPECT_EQ(machine.ReadFile("e:\\t\\b.txt"), "data of b.txt") << "the next job still runs";
  std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("CopyJobs.DoCopyJob: ", 0), 0u) << reports[0];
  EXPECT_EQ(reports[0].substr(reports[0].size() - 8), " Line=30");
  EXPECT_EQ(Jobs().ProgressValue, 1) << "no file of the missing folder was processed";
}

// Each case breaks one file of a three-file job; the job reports it once,
// copies the others and leaves the broken target as it was.
TEST_F(CopyFaults, OneBadFileFailsOnceAndTheOthersAreCopied) {
  struct Case {
    const char* what;
    std::function<void(test::TestMachine&)> breakIt;  // breaks b.txt
    std::function<void(test::TestMachine&)> check;    // what must still be there
  } cases[] = {
      {"read-only target",
       [](test::TestMachine& m) {
         m.WriteFile("e:\\t\\b.txt", "old b");
         ASSERT_TRUE(files::SetAttributes("e:\\t\\b.txt", files::kReadOnly));
       },
       [](test::TestMachine& m) {
         EXPECT_EQ(m.ReadFile("e:\\t\\b.txt"), "old b");
         uint32_t a = 0;
         EXPECT_TRUE(files::GetAttributes("e:\\t\\b.txt", a));
         EXPECT_TRUE(a & files::kReadOnly);
       }},
      {"target is a folder",
       [](test::TestMachine& m) { m.WriteFile("e:\\t\\b.txt\\inside.txt", "kept"); },
       [](test::TestMachine& m) {
         EXPECT_TRUE(files::FolderExists("e:\\t\\b.txt"));
         EXPECT_EQ(m.ReadFile("e:\\t\\b.txt\\inside.txt"), "kept");
       }},
#ifndef _WIN32
      {"source that cannot be read",
       [](test::TestMachine& m) {
         // A file whose reading fails with an I/O error whoever reads it,
         // linked from a drive of the machine that holds it.
         ASSERT_TRUE(world::SetWorldValue("Drives", "p", "/proc/self"));
         std::string host;
         ASSERT_TRUE(world::ToHostPath("d:\\s\\b.txt", host));
         ::unlink(host.c_str());
         ASSERT_EQ(::symlink("/proc/self/mem", host.c_str()), 0);
         m.WriteFile("e:\\t\\b.txt", "old b");
       },
       [](test::TestMachine& m) { EXPECT_EQ(m.ReadFile("e:\\t\\b.txt"), "old b"); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Jobs() = CopyJobState();
    form.Set("lblError", "Text", "");
    Files("d:\\s", {"a.txt", "b.txt", "c.txt"});
    c.breakIt(machine);
    ConfigCopyJob("d:\\s", "e:\\t", "*.*", "", true);
    EXPECT_EQ(RunCopyJobs(), kJobFailed);
    EXPECT_EQ(machine.ReadFile("e:\\t\\a.txt"), "data of a.txt");
    EXPECT_EQ(machine.ReadFile("e:\\t\\c.txt"), "data of c.txt");
    c.check(machine);
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(" Line=60: Could not copy d:\\s\\b.txt to e:\\t\\"),
              std::string::npos)
        << reports[0];
    EXPECT_EQ(Jobs().ProgressValue, 3);
    EXPECT_TRUE(Leftovers("e:\\t").empty());
    // Clean up for the next case.
    files::SetAttributes("e:\\t\\b.txt", files::kNormal);
    files::DeleteFile("e:\\t\\b.txt");
    files::DeleteFile("e:\\t\\b.txt\\inside.txt");
    files::RemoveFolder("e:\\t\\b.txt");
  }
}

TEST_F(CopyFaults, TargetFolderThatDoesNotExist) {
  Files("d:\\s", {"a.txt", "b.txt"});
  ConfigCopyJob("d:\\s", "e:\\none", "*.*", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_FALSE(files::FolderExists("e:\\none")) << "copy jobs create no folders";
  EXPECT_EQ(machine.ReadFile("d:\\s\\a.txt"), "data of a.txt");
  std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 2u) << "each file fails once";
  EXPECT_NE(reports[1].find("Could not copy d:\\s\\b.txt to e:\\none\\"), std::string::npos);

  // Interactive, the same failure asks whether to quit; "no" goes on.
  ResetCopyJobs();
  State().Interactive = true;
  ConfigCopyJob("d:\\s", "e:\\none", "*.*", "*.bak", true);
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  ASSERT_EQ(g_questions.size(), 2u);
  EXPECT_NE(g_questions[0].find("|Could not copy \r\nd:\\s\\a.txt\r\nto\r\ne:\\none\\*.bak\r\n"),
            std::string::npos)
      << g_questions[0];
}

TEST_F(CopyFaults, AnsiNamesAreCopiedUnchanged) {
  const std::string umlaut = "\xC4nderung.txt";  // "Änderung.txt" in Windows-1252
  machine.WriteFile("d:\\s\\" + umlaut, "\xE4\xF6\xFC");
  Files("d:\\s", {"other.txt"});
  machine.WriteFile("e:\\t\\.keep", "");
  ConfigCopyJob("d:\\s", "e:\\t", "\xE4*.txt", "", true);  // "ä*": no case
  EXPECT_EQ(Jobs().TotalFiles, 1);
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  EXPECT_EQ(machine.ReadFile("e:\\t\\" + umlaut), "\xE4\xF6\xFC");
  EXPECT_EQ(form.Get("Label3", "Caption"), umlaut);
  EXPECT_FALSE(machine.Exists("e:\\t\\other.txt"));
  std::string onDisk;
  ASSERT_TRUE(files::NameOnDisk("e:\\t\\\xE4NDERUNG.TXT", onDisk));
  EXPECT_EQ(onDisk, umlaut);

  ResetCopyJobs();
  ConfigCopyJob("d:\\s", "e:\\t", "*.txt", "*.bak", true);
  EXPECT_EQ(RunCopyJobs(), kJobOk);
  EXPECT_EQ(machine.ReadFile("e:\\t\\\xC4nderung.bak"), "\xE4\xF6\xFC");
#ifndef _WIN32
  // In the world the names are UTF-8.
  std::string host;
  ASSERT_TRUE(world::ToHostPath("e:\\t", host));
  struct stat st;
  EXPECT_EQ(::stat((host + "/\xC3\x84nderung.txt").c_str(), &st), 0);
#endif
}

#ifndef _WIN32
// A drive of its own: a small tmpfs, mounted for the test when it may.
class FullDisk : public CopyFaults {
 protected:
  void SetUp() override {
    CopyFaults::SetUp();
    mountPoint_ = world::Folder() + "/drives/g";
    ::mkdir(mountPoint_.c_str(), 0777);
    if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      std::string why = std::strerror(errno);
      mountPoint_.clear();
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << why << "); full disk not tested";
    }
    ASSERT_TRUE(world::SetWorldValue("Drives", "g", mountPoint_));
  }
  void TearDown() override {
    if (!mountPoint_.empty()) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    CopyFaults::TearDown();
  }
  uint64_t FreeBytes() {
    struct statvfs vfs;
    if (::statvfs(mountPoint_.c_str(), &vfs) != 0) return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  }
  std::string mountPoint_;
};

TEST_F(FullDisk, AFileThatDoesNotFitFailsAndLeavesNothing) {
  machine.WriteFile("d:\\s\\big.dat", std::string(200 * 1024, 'x'));
  Files("d:\\s", {"small.txt"});
  machine.WriteFile("g:\\big.dat", "old big");
  uint64_t freeBefore = FreeBytes();
  ConfigCopyJob("d:\\s", "g:\\", "*.*", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  EXPECT_EQ(machine.ReadFile("g:\\big.dat"), "old big");
  EXPECT_EQ(machine.ReadFile("g:\\small.txt"), "data of small.txt");
  EXPECT_TRUE(Leftovers("g:\\").empty());
  EXPECT_GE(FreeBytes() + 4096, freeBefore) << "the partial copy is gone";
  std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  const std::string expected =
      ErrorText(kErrDiskFull) + " Line=60: Could not copy d:\\s\\big.dat to g:\\";
  EXPECT_EQ(reports[0], expected);
}
#endif

#ifndef _WIN32
// A tree copy takes what the machine holds: a link that leads out of it is
// not there, a linked folder is not walked into (a loop would copy itself),
// and a FIFO fails as a file that cannot be opened instead of blocking.
TEST_F(CopyFaults, TreeCopyStaysOnTheMachineAndSkipsSpecialFiles) {
  Files("d:\\tree\\real", {"a.txt"});
  Files("d:\\tree", {"b.txt"});
  std::string tree;
  ASSERT_TRUE(world::ToHostPath("d:\\tree", tree));
  ASSERT_EQ(::symlink("/etc", (tree + "/etc").c_str()), 0);
  ASSERT_EQ(::symlink("/etc/hostname", (tree + "/hostname").c_str()), 0);
  ASSERT_EQ(::symlink("..", (tree + "/real/loop").c_str()), 0);
  ASSERT_EQ(::mkfifo((tree + "/pipe").c_str(), 0666), 0);

  ConfigDirCopyJob("d:\\tree", "e:\\copy", "*.*", "", true);
  EXPECT_EQ(RunCopyJobs(), kJobFailed);
  std::vector<std::string> copied;
  std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& folder,
                                                                          const std::string& rel) {
    std::vector<files::Entry> entries;
    ASSERT_TRUE(files::ListFolder(folder, entries));
    for (const files::Entry& e : entries) {
      copied.push_back(rel + e.name);
      if (e.attributes & files::kDirectory) walk(folder + "\\" + e.name, rel + e.name + "\\");
    }
  };
  walk("e:\\copy", "");
  EXPECT_EQ(copied, (std::vector<std::string>{"b.txt", "real", "real\\a.txt"}));
  std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("pipe"), std::string::npos) << reports[0];
}
#endif

// A program installed as a world file: the sleeper fixture under Windows,
// which ends when started with 0 and else runs for the seconds of its
// argument; natively a copy of `host` (/bin/true ends at once, /bin/sleep
// runs for the seconds).
void InstallProgram(test::TestMachine& machine, const std::string& path, const char* host) {
  machine.WriteFile(path, "");  // and its folder
#ifdef _WIN32
  (void)host;
  ASSERT_TRUE(files::CopyFile(ZEL_SLEEPER, path, false)) << LastErrorText();
#else
  std::string target;
  ASSERT_TRUE(world::ToHostPath(path, target));
  std::ifstream in(host, std::ios::binary);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.close();
  ::chmod(target.c_str(), 0755);
#endif
}

TEST_F(CopyFaults, AProcessThatEndsBeforeItIsPolled) {
  InstallProgram(machine, "d:\\tools\\zelquick.exe", "/bin/true");
  // Started and already over when the first poll comes: no wait at all.
  uint32_t pid = 0;
  ASSERT_TRUE(proc::StartCommand("d:\\tools\\zelquick.exe 0", 6, pid));
  for (int i = 0; i < 2000 && FindProcessId("zelquick") != 0; ++i) clock::SleepMs(5);
  ASSERT_EQ(FindProcessId("zelquick"), 0u) << "the program does not end";
  EXPECT_FALSE(proc::ProcessExists(pid));

  // ShellAndWait notices the end within one poll interval. The program's
  // end is the test's doing, at a known moment of the program's clock: a
  // timer ends the long-running program as soon as it runs as itself and
  // returns once it is gone; how long the process takes to start or to end
  // in real time does not matter.
  InstallProgram(machine, "d:\\tools\\zelwait.exe", "/bin/sleep");
  clock::UseVirtualTime(true);
  ui::Form watcher("Watcher");
  ui::Control& timer = watcher.Add("Timer1", "Timer", {{"Interval", "10"}, {"Enabled", "True"}});
  // Between its start and the load of its image the program still carries
  // the starter's name: it is ended once it has its own.
  uint64_t gone = 0;
  bool ended = false;
  timer.Timer = [&] {
    if (gone != 0) return;
    uint32_t id = FindProcessId("zelwait");
    if (id == 0) return;
    ended = proc::TerminateProcessById(id, 0);
    for (int i = 0; i < 2000 && proc::ProcessExists(id); ++i) clock::impl::RealSleepMs(5);
    gone = clock::NowMs();
  };
  watcher.Load();
  uint64_t start = clock::NowMs();
  EXPECT_TRUE(ShellAndWait("d:\\tools\\zelwait.exe 60", 6));
  uint64_t end = clock::NowMs();
  watcher.Unload();
  clock::UseVirtualTime(false);
  EXPECT_TRUE(ended) << "the program was not ended by the test";
  ASSERT_NE(gone, 0u) << "the program was never seen";
  EXPECT_GE(end, gone);
  EXPECT_LE(end - gone, 500u) << "waited on after the end";
  EXPECT_LT(end - start, 60000u) << "waited for the program's own end";
}

}  // namespace
}  // namespace zel
