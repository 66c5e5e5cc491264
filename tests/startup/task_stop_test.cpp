// Process control with real processes: counting and ending programs by
// name, the task-stop forms of Main and the single-instance test.
#include <gtest/gtest.h>

#include <set>

#include "platform/clock.h"
#include "platform/clock_impl.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/text.h"
#include "process/process_info.h"
#include "startup/globals.h"
#include "main/main.h"
#include "tests/support/fixture_paths.h"
#include "tests/support/test_machine.h"

#ifndef _WIN32
#include <sys/stat.h>

#include <fstream>

#include "platform/posix/world.h"
#endif

namespace zel {
namespace {

class TaskStop : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetState();
    clock::UseVirtualTime(true);
  }
  void TearDown() override {
    for (uint32_t pid : started_) proc::TerminateProcessById(pid, 0);
    clock::UseVirtualTime(false);
    ResetState();
  }
  // Starts a program that sleeps for a minute, installed under the given
  // Windows path (a copy of /bin/sleep, or of the test build's sleeper).
  uint32_t StartSleeping(const std::string& path) {
    if (!machine.Exists(path)) Install(path);
    uint32_t pid = 0;
    EXPECT_TRUE(proc::StartCommand("\"" + path + "\" 60", 6, pid)) << path << ": "
                                                                    << LastErrorText();
    started_.insert(pid);
    return pid;
  }
  void Install(const std::string& path) {
#ifdef _WIN32
    machine.WriteFile(path, "");
    ASSERT_TRUE(files::CopyFile(ZEL_SLEEPER, path, false)) << LastErrorText();
#else
    machine.WriteFile(path, "");
    std::string host;
    ASSERT_TRUE(world::ToHostPath(path, host));
    std::ifstream in("/bin/sleep", std::ios::binary);
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    ::chmod(host.c_str(), 0755);
#endif
  }
  // Running processes whose executable name contains text. Windows ends a
  // terminated process shortly after the call; wait for the count to settle
  // at `expected` (a bounded wait for a state, not a timing).
  int32_t CountSettled(const std::string& text, int32_t expected) {
    int32_t n = SearchProcessCountNT(text);
    for (int i = 0; i < 3000 && n != expected; ++i) {
      clock::impl::RealSleepMs(10);
      n = SearchProcessCountNT(text);
    }
    return n;
  }
  static bool Running(uint32_t pid) {
    return proc::ProcessExists(pid);
  }
  // Waits until a terminated process is gone.
  static bool Gone(uint32_t pid) {
    for (int i = 0; i < 3000 && Running(pid); ++i) clock::impl::RealSleepMs(10);
    return !Running(pid);
  }
  std::string Log() { return machine.ReadFile("e:\\temp\\zelname.log"); }
  // This program's name without extension, as Main searches for it.
  static std::string OwnName() {
    std::string name = ExecutableName(files::ProgramPath());
    return name.substr(0, name.find_last_of('.'));
  }

  test::TestMachine machine;
  std::set<uint32_t> started_;
};

TEST_F(TaskStop, CountingByName) {
  uint32_t first = StartSleeping("d:\\procs\\zelname.exe");
  uint32_t second = StartSleeping("d:\\other\\ZELNAME.EXE");
  StartSleeping("d:\\procs\\zelnamx.exe");
  // On Linux this program is the world's zelname.exe and counts too.
  const int32_t self = OwnName() == "zelname" ? 1 : 0;
  EXPECT_EQ(CountSettled("zelname", 2 + self), 2 + self);
  EXPECT_EQ(SearchProcessCountNT("ZELNAME.exe"), 2 + self);

  std::vector<ProcessInfo> table;
  FillProcessTable(table);
  std::string folder;
  for (const ProcessInfo& p : table) {
    uint32_t id = static_cast<uint32_t>(p.ProzessID);
    if (id != first && id != second) continue;
    EXPECT_TRUE(EqualNoCase(p.ProcessName, "zelname.exe")) << p.ProcessName;
    EXPECT_TRUE(ContainsNoCase(p.ProcessDirName, id == first ? "\\procs\\" : "\\other\\"))
        << p.ProcessDirName;
    if (id == first) folder = p.ProcessDirName.substr(0, p.ProcessDirName.size() - 11);
  }
  ASSERT_FALSE(folder.empty()) << "the first copy is in the table";
  std::vector<std::string> paths;
  EXPECT_EQ(ListProcessPaths("zelnam", folder, paths), 3 + self);
  EXPECT_EQ(folder, "2") << "zelname.exe and zelnamx.exe run from d:\\procs";
  EXPECT_EQ(SearchProcessCountNT("no-such-program"), 0);
}

TEST_F(TaskStop, TerminateEndsOnlyTheFirstMatch) {
  uint32_t a = StartSleeping("c:\\RunOEM\\Seq\\PANMAIN.exe");
  uint32_t b = StartSleeping("f:\\oem\\panmain.exe");
  ASSERT_EQ(CountSettled("panmain", 2), 2);
  TerminateProcessByName("no-such-program");
  EXPECT_EQ(SearchProcessCountNT("panmain"), 2);

  uint32_t firstInList = FindProcessId("PANMAIN.exe");
  ASSERT_TRUE(firstInList == a || firstInList == b);
  TerminateProcessByName("PANMAIN.exe");
  EXPECT_TRUE(Gone(firstInList));
  EXPECT_TRUE(Running(firstInList == a ? b : a));
  EXPECT_EQ(CountSettled("panmain", 1), 1);
}

TEST_F(TaskStop, TaskStopFormsEndTheListedProcessesAfterTheirSleep) {
  // Each key is found in its own layer; user wins over brevant.
  machine.WriteFile("f:\\oem\\hmi.ini", "[TASKSTOP_Alone_1]\r\nAnzahlProcess=2\r\n");
  machine.WriteFile("f:\\user\\hmi.ini", "[TASKSTOP_Alone_1]\r\nProcess1=stopa.exe\r\n");
  machine.WriteFile("f:\\zel2\\hmi.ini", "[TASKSTOP_Alone_1]\r\nSleepTime=5000\r\n");
  machine.WriteFile("f:\\brevant\\hmi.ini",
                    "[TASKSTOP_Alone_1]\r\nProcess1=stopb.exe\r\nProcess2=stopb.exe\r\n");
  for (int i = 0; i < 2; ++i) {
    StartSleeping("d:\\procs\\stopa.exe");
    StartSleeping("d:\\procs\\stopb.exe");
  }
  ASSERT_EQ(CountSettled("stopa.exe", 2), 2);
  ASSERT_EQ(CountSettled("stopb.exe", 2), 2);
  uint64_t start = clock::NowMs();
  Main("Standalone");
  EXPECT_EQ(clock::NowMs() - start, 1000u + 5000u) << "the start-up wait and the sleep";
  EXPECT_EQ(CountSettled("stopa.exe", 1), 1);
  EXPECT_EQ(CountSettled("stopb.exe", 1), 1);
  EXPECT_NE(Log().find("ZELNAME END (Standalone)"), std::string::npos);

  // The other form reads its own section, under the boot mode of system.ini.
  machine.WriteFile("e:\\winnt\\system.ini", "[ZEL103]\r\nBootMode=2\r\n");
  machine.WriteFile("f:\\oem\\hmi.ini",
                    "[TASKSTOP_Brevant_2]\r\nAnzahlProcess=1\r\nProcess1=STOPA\r\n");
  start = clock::NowMs();
  Main("Brevant");
  EXPECT_EQ(clock::NowMs() - start, 1000u) << "no SleepTime: no sleep";
  EXPECT_EQ(CountSettled("stopa.exe", 0), 0);
  EXPECT_EQ(CountSettled("stopb.exe", 1), 1);
  EXPECT_NE(Log().find("ZELNAME END (Brevant)"), std::string::npos);
}

TEST_F(TaskStop, MissingSectionOrCountStopsNothing) {
  machine.WriteFile("f:\\oem\\hmi.ini", "[TASKSTOP_Alone_2]\r\nAnzahlProcess=1\r\nProcess1=stopa\r\n");
  StartSleeping("d:\\procs\\stopa.exe");
  ASSERT_EQ(CountSettled("stopa.exe", 1), 1);
  Main("Standalone");  // boot mode 1: no such section anywhere
  Main("Brevant");
  // A signed count is no number.
  machine.WriteFile("f:\\oem\\hmi.ini", "[TASKSTOP_Alone_1]\r\nAnzahlProcess=+1\r\nProcess1=stopa\r\n");
  Main("Standalone");
  EXPECT_EQ(SearchProcessCountNT("stopa.exe"), 1);
  EXPECT_NE(Log().find("ZELNAME END (Brevant)"), std::string::npos);
}

TEST_F(TaskStop, SecondInstanceEndsAtOnce) {
  // Another instance of this program runs in the same machine.
  uint32_t other = StartSleeping("d:\\procs\\" + OwnName() + ".exe");
  ASSERT_EQ(CountSettled(OwnName(), 2), 2);
  Main("Standalone");
  std::string log = Log();
  EXPECT_NE(log.find("ZELNAME END (SearchProcessCountNT(zelname)>1)"), std::string::npos);
  EXPECT_EQ(log.find("ZELNAME END (Standalone)"), std::string::npos)
      << "the second instance does nothing else";

  // Alone again, the same start runs its mode.
  proc::TerminateProcessById(other, 0);
  ASSERT_TRUE(Gone(other));
  Main("Standalone");
  log = Log();
  EXPECT_NE(log.find("ZELNAME END (Standalone)"), std::string::npos);
  EXPECT_EQ(log.find("SearchProcessCountNT"), log.rfind("SearchProcessCountNT"))
      << "the second start ran alone";
}

}  // namespace
}  // namespace zel
