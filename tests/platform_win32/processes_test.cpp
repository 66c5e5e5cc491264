// The process list, starting and ending processes through the Win32 calls.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/text.h"
#include "tests/platform_win32/test_paths.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

class ProcessesTest : public ::testing::Test {
 protected:
  // Each started child is terminated here even when an assertion cut the test short. The result is
  // ignored because most tests have already ended their children themselves.
  ~ProcessesTest() override {
    for (uint32_t pid : started_) proc::TerminateProcessById(pid, 0);
  }

  // The path is quoted so that a blank in it stays part of the program name. Only a nonzero pid is
  // recorded for cleanup, and the caller gets 0 when the start failed.
  uint32_t StartChild(int windowStyle) {
    uint32_t pid = 0;
    EXPECT_TRUE(proc::StartCommand("\"" + test::WaitChildPath() + "\"", windowStyle, pid))
        << "style " << windowStyle << ": " << LastErrorText();
    if (pid != 0) started_.push_back(pid);
    return pid;
  }

  // Ending is asynchronous: wait (a bounded while) until the process is gone.
  static bool Ended(uint32_t pid) {
    // Polls at most 500 times at 20 ms each, so it gives up after roughly ten seconds.
    for (int i = 0; i < 500; ++i) {
      if (!proc::ProcessExists(pid)) return true;
      clock::SleepMs(20);
    }
    return false;
  }

  // A linear search by id. The pointer points into list, so it is valid only until list is
  // refilled, and it is null when no entry has that id.
  static const proc::ProcessEntry* Find(const std::vector<proc::ProcessEntry>& list,
                                        uint32_t pid) {
    for (const proc::ProcessEntry& p : list)
      if (p.id == pid) return &p;
    return nullptr;
  }

  test::TestMachine machine_;
  std::vector<uint32_t> started_;
};

TEST_F(ProcessesTest, ListShowsThisProcessWithItsPath) {
  std::vector<proc::ProcessEntry> list;
  ASSERT_TRUE(proc::ListProcesses(list)) << LastErrorText();
  const proc::ProcessEntry* self = Find(list, sys::CurrentProcessId());
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(EqualNoCase(self->path, files::ProgramPath())) << self->path;
  EXPECT_GT(list.size(), 1u);  // Wine's own services run beside us
}

TEST_F(ProcessesTest, StartedChildIsListedExistsAndEnds) {
  uint32_t pid = StartChild(0);
  ASSERT_NE(pid, 0u);
  EXPECT_TRUE(proc::ProcessExists(pid));
  std::vector<proc::ProcessEntry> list;
  ASSERT_TRUE(proc::ListProcesses(list));
  const proc::ProcessEntry* child = Find(list, pid);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(EqualNoCase(child->path, test::WaitChildPath())) << child->path;

  // ProcessExists may still report the process right after termination, so the test waits in Ended
  // before it expects the id to be gone from a fresh list.
  EXPECT_TRUE(proc::TerminateProcessById(pid, 0)) << LastErrorText();
  EXPECT_TRUE(Ended(pid));
  ASSERT_TRUE(proc::ListProcesses(list));
  EXPECT_EQ(Find(list, pid), nullptr);
}

TEST_F(ProcessesTest, EveryShellWindowStyleStartsTheProgram) {
  // Style 5 is left out of this list because StartCommandFailures shows that it is refused.
  for (int style : {0, 1, 2, 3, 4, 6}) {
    uint32_t pid = StartChild(style);
    ASSERT_NE(pid, 0u) << "style " << style;
    EXPECT_TRUE(proc::ProcessExists(pid)) << "style " << style;
    EXPECT_TRUE(proc::TerminateProcessById(pid, 0));
    EXPECT_TRUE(Ended(pid)) << "style " << style;
  }
}

TEST_F(ProcessesTest, StartCommandFailures) {
  uint32_t pid = 0;
  // Three starts that must fail. The first uses a refused window style. The second names a missing
  // program without arguments, where only some error is required. The third names a missing
  // program followed by arguments, which must give file-not-found. pid stays 0 through all three.
  EXPECT_FALSE(proc::StartCommand("\"" + test::WaitChildPath() + "\"", 5, pid));
  EXPECT_EQ(LastErrorCode(), kErrInvalidParameter);
  EXPECT_FALSE(proc::StartCommand("d:\\none\\missing.exe", 1, pid));
  EXPECT_NE(LastErrorCode(), kErrSuccess);
  EXPECT_FALSE(proc::StartCommand("d:\\missing.exe /x", 1, pid));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
  EXPECT_EQ(pid, 0u);
}

TEST_F(ProcessesTest, ProcessExistsForThisProcessOnly) {
  EXPECT_TRUE(proc::ProcessExists(sys::CurrentProcessId()));
  // The test expects no process to hold this id, so both the existence check and the termination
  // must fail for it.
  EXPECT_FALSE(proc::ProcessExists(0xFFFFFFF0u));
  EXPECT_FALSE(proc::TerminateProcessById(0xFFFFFFF0u, 0));
}

}  // namespace
}  // namespace zel
