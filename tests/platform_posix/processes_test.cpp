/*
 * Tests starting, listing and ending processes of the simulated Windows world on a POSIX host.
 * SetUp copies /bin/sleep to the host file behind c:\RunOEM\Seq\PANMAIN.exe, so "panmain.exe 60"
 * keeps running while a test looks at it. ListProcesses is expected to show processes by their
 * Windows path and to hide processes of another world, and StartCommand logs each start to
 * commands.log. Ended polls ProcessExists until the process is gone.
 */
#include "platform/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "platform/errors.h"
#include "platform/files.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::proc {
namespace {

class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    // A real program placed on the panel's drive as its main program.
    test::CopyHost("/bin/sleep", test::HostOf("c:\\RunOEM\\Seq\\PANMAIN.exe"));
  }
  // Waits for a started command to end (it ends by itself quickly).
  static bool Ended(uint32_t pid) {
    // 10 ms times 1000 tries gives a child about ten seconds to end.
    struct timespec pause = {0, 10 * 1000 * 1000};
    for (int i = 0; i < 1000; ++i) {
      if (!ProcessExists(pid)) return true;
      ::nanosleep(&pause, nullptr);
    }
    return false;
  }
  test::TestMachine machine;
};

TEST_F(Processes, AProgramOfTheWorldShowsItsWindowsPath) {
  uint32_t pid = 0;
  // The command is in lower case, yet the listing must show the file's on-disk spelling, as
  // checked below.
  ASSERT_TRUE(StartCommand("c:\\runoem\\seq\\panmain.exe 60", 6, pid)) << LastErrorText();
  EXPECT_TRUE(ProcessExists(pid));

  std::vector<ProcessEntry> list;
  ASSERT_TRUE(ListProcesses(list));
  std::string shown;
  bool self = false;
  for (const ProcessEntry& p : list) {
    if (p.id == pid) shown = p.path;
    // This test process itself must also appear, under files::ProgramPath().
    if (p.id == static_cast<uint32_t>(::getpid())) self = p.path == files::ProgramPath();
  }
  EXPECT_EQ(shown, "c:\\RunOEM\\Seq\\PANMAIN.exe");
  EXPECT_TRUE(self) << "this program shows as the zelname.exe of the world";

  // Right after termination the id must already be gone, not only after a delay.
  ASSERT_TRUE(TerminateProcessById(pid, 1));
  EXPECT_FALSE(ProcessExists(pid));
  EXPECT_NE(test::WorldLog("commands.log")
                .find("style=6 c:\\runoem\\seq\\panmain.exe 60 -> pid " + std::to_string(pid)),
            std::string::npos);
}

TEST_F(Processes, ProcessesOfAnotherWorldAreOnAnotherMachine) {
  std::string exe = test::HostOf("c:\\RunOEM\\Seq\\PANMAIN.exe");
  // The child runs the same program with ZELNAME_WORLD set to another folder, so it belongs to a
  // different world.
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    ::setenv("ZELNAME_WORLD", "/somewhere/else", 1);
    ::execl(exe.c_str(), "PANMAIN.exe", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  uint32_t ours = 0;
  ASSERT_TRUE(StartCommand("c:\\RunOEM\\Seq\\PANMAIN.exe 60", 1, ours));
  // Wait until the other one runs PANMAIN.exe, then look.
  std::string running;
  // Polls /proc/<pid>/cmdline every 5 ms, up to 1000 times, until exec has replaced the forked
  // copy of this test.
  for (int i = 0; i < 1000 && running.find("PANMAIN") == std::string::npos; ++i) {
    running = test::ReadHost("/proc/" + std::to_string(other) + "/cmdline");
    struct timespec pause = {0, 5 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  std::vector<ProcessEntry> list;
  ASSERT_TRUE(ListProcesses(list));
  bool sawOurs = false, sawOther = false;
  for (const ProcessEntry& p : list) {
    sawOurs = sawOurs || p.id == ours;
    sawOther = sawOther || p.id == static_cast<uint32_t>(other);
  }
  EXPECT_TRUE(sawOurs);
  // The other world's process must be invisible to listing, to ProcessExists and to termination,
  // which reports invalid parameter.
  EXPECT_FALSE(sawOther);
  EXPECT_FALSE(ProcessExists(static_cast<uint32_t>(other)));
  EXPECT_FALSE(TerminateProcessById(static_cast<uint32_t>(other), 0));
  EXPECT_EQ(LastErrorCode(), kErrInvalidParameter);
  EXPECT_TRUE(TerminateProcessById(ours, 0));
  ::kill(other, SIGKILL);
  // The foreign child is killed and reaped so that no zombie outlives the test.
  int status;
  ::waitpid(other, &status, 0);
}

TEST_F(Processes, BareNamesAreSearchedAndExeIsAdded) {
  uint32_t pid = 0;
  // e:\temp does not hold the program, so the bare name must be found in the program's folder and
  // get .exe added.
  ASSERT_TRUE(files::SetCurrentDirectory("e:\\temp"));
  ASSERT_TRUE(StartCommand("panmain 60", 1, pid)) << "found in the program's folder";
  std::vector<ProcessEntry> list;
  ASSERT_TRUE(ListProcesses(list));
  bool found = false;
  for (const ProcessEntry& p : list)
    found = found || (p.id == pid && p.path == "c:\\RunOEM\\Seq\\PANMAIN.exe");
  EXPECT_TRUE(found);
  ASSERT_TRUE(TerminateProcessById(pid, 0));
}

TEST_F(Processes, BatchFilesRunWithTheirArgumentsInTheCurrentDirectory) {
  machine.WriteFile("d:\\setup\\job.bat", "printf '%s|%s' \"$1\" \"$2\" > out.txt\n");
  ASSERT_TRUE(files::SetCurrentDirectory("e:\\temp"));
  uint32_t pid = 0;
  // A quoted upper-case path, a quoted argument with a space, and x\"y, whose escaped quote must
  // reach the script as a literal quote.
  ASSERT_TRUE(StartCommand("\"d:\\SETUP\\job.bat\" \"two words\" x\\\"y", 2, pid));
  ASSERT_TRUE(Ended(pid));
  // out.txt landing in e:\temp shows that the script ran in the current directory.
  EXPECT_EQ(machine.ReadFile("e:\\temp\\out.txt"), "two words|x\"y");
}

TEST_F(Processes, EndedChildrenDoNotExist) {
  // /bin/true ends at once, so its id must stop existing within Ended's wait.
  test::CopyHost("/bin/true", test::HostOf("c:\\true.exe"));
  uint32_t pid = 0;
  ASSERT_TRUE(StartCommand("c:\\true.exe", 0, pid));
  EXPECT_TRUE(Ended(pid));
}

TEST_F(Processes, MissingProgramsFailAndAreLogged) {
  uint32_t pid = 0;
  EXPECT_FALSE(StartCommand("c:\\nothere.exe /s", 1, pid));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  // An empty command line fails as well; id 0 can neither be ended nor be said to exist.
  EXPECT_FALSE(StartCommand("", 1, pid));
  EXPECT_NE(test::WorldLog("commands.log").find("style=1 c:\\nothere.exe /s -> error 2"),
            std::string::npos);
  EXPECT_FALSE(TerminateProcessById(0, 0));
  EXPECT_FALSE(ProcessExists(0));
}

}  // namespace
}  // namespace zel::proc
