/*
 * Tests the POSIX system layer against a simulated Windows machine whose world folder supplies the
 * environment, computer name, OS version, screen size and restart state. The tests change that
 * world through world::Load, world::Boot and world::SetWorldValue. They read it back with
 * world::StateValue and test::WorldLog, so each effect is checked both through the API and in the
 * world's stored state. Two tests run code in a child process, one as a gtest death test and one
 * through fork, to see effects that end a process or span two of them.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/posix/world.h"
#include "platform/registry.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::sys {
namespace {

// gtest builds a new fixture, and so a new TestMachine, for each test.
class System : public ::testing::Test {
 protected:
  test::TestMachine machine;
};

TEST_F(System, EnvironmentComesFromTheWorldAndSetEnvStaysInTheProcess) {
  std::string v;
  // Names are looked up without regard to case, so "systemroot" below finds the world's value too.
  ASSERT_TRUE(GetEnv("TMP", v));
  EXPECT_EQ(v, "e:\\temp");
  ASSERT_TRUE(GetEnv("systemroot", v));
  EXPECT_EQ(v, "e:\\winnt");
  EXPECT_FALSE(GetEnv("NOT_SET_ANYWHERE", v));
  // A name set nowhere makes GetEnv return false and leaves kErrEnvVarNotFound as the last error.
  EXPECT_EQ(LastErrorCode(), kErrEnvVarNotFound);

  // The world's file is read before the changes and compared after them, to show that SetEnv
  // changes only this process.
  const std::string worldIni = test::ReadHost(world::Folder() + "/world.ini");
  // Setting "Tmp" replaces the existing "TMP" rather than adding a second name, as the read of
  // "TMP" then shows.
  ASSERT_TRUE(SetEnv("Tmp", "d:\\other"));
  ASSERT_TRUE(SetEnv("NEWVAR", "1"));
  ASSERT_TRUE(GetEnv("TMP", v));
  EXPECT_EQ(v, "d:\\other");
  ASSERT_TRUE(GetEnv("newvar", v));
  EXPECT_EQ(v, "1");
  EXPECT_EQ(test::ReadHost(world::Folder() + "/world.ini"), worldIni);
  // A name holding '=' is refused.
  EXPECT_FALSE(SetEnv("A=B", "x"));

  // A new process of the world starts from the world's environment again.
  ASSERT_TRUE(world::Load());
  ASSERT_TRUE(GetEnv("TMP", v));
  EXPECT_EQ(v, "e:\\temp");
  // WindowsDirectory gives the same value as the world's systemroot variable.
  EXPECT_EQ(WindowsDirectory(), "e:\\winnt");
}

TEST_F(System, ExpandEnvironmentReplacesOnlySetNames) {
  // Only a %NAME% whose name is set is replaced; stray or doubled percent signs and the empty
  // string pass through unchanged. In "%UNSET%TMP%" the first pair names an unset variable, so
  // "%UNSET" is copied as it stands and the scan restarts at the second '%', which pairs with the
  // third to give TMP.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%TMP%\\zelname.log", "e:\\temp\\zelname.log"},
      {"%windir%\\system32", "e:\\winnt\\system32"},
      {"%UNSET%\\x", "%UNSET%\\x"},
      {"%UNSET%TMP%", "%UNSETe:\\temp"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"", ""},
      {"no names", "no names"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandEnvironment(c.in), c.out) << c.in;
}

TEST_F(System, ComputerNameChangesAtTheNextBoot) {
  std::string name;
  ASSERT_TRUE(GetComputerName(name));
  EXPECT_EQ(name, "PANEL1");
  // SetComputerName writes the new name to the registry and to PendingComputerName at once, but
  // GetComputerName keeps the running name until world::Boot.
  ASSERT_TRUE(SetComputerName("PANEL7"));
  ASSERT_TRUE(GetComputerName(name));
  EXPECT_EQ(name, "PANEL1");
  EXPECT_EQ(world::StateValue("PendingComputerName"), "PANEL7");
  std::string stored;
  EXPECT_TRUE(registry::ReadString(registry::Hive::LocalMachine,
                                   "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                                   "ComputerName", stored));
  EXPECT_EQ(stored, "PANEL7");

  ASSERT_TRUE(world::Boot());
  ASSERT_TRUE(GetComputerName(name));
  EXPECT_EQ(name, "PANEL7");
  // Booting applies the pending name, clears it and counts the boot.
  EXPECT_EQ(world::StateValue("PendingComputerName"), "");
  EXPECT_EQ(world::StateValue("Boots"), "1");
  // The machine's own shares follow its name.
  EXPECT_TRUE(files::FolderExists("\\\\PANEL7\\e$\\temp"));
  EXPECT_FALSE(files::FolderExists("\\\\PANEL1\\e$\\temp"));
  // The share path under the old name no longer resolves and reports a bad network path.
  EXPECT_EQ(LastErrorCode(), kErrBadNetPath);
}

TEST_F(System, InvalidComputerNamesAreRefused) {
  // Refused in turn: the empty name, 16 characters, a space, both slashes, '*', ':' and ','.
  // Fifteen characters is accepted, as the last call shows.
  for (const char* bad : {"", "SIXTEEN_CHARS_XX", "A B", "A/B", "A\\B", "A*", "A:B", "A,B"}) {
    EXPECT_FALSE(SetComputerName(bad)) << bad;
    EXPECT_EQ(LastErrorCode(), kErrInvalidParameter) << bad;
  }
  // No refused name leaves a pending rename behind.
  EXPECT_EQ(world::StateValue("PendingComputerName"), "");
  EXPECT_TRUE(SetComputerName("FIFTEEN_CHARS_X"));
}

TEST_F(System, WindowsVersionAndScreenComeFromTheWorld) {
  OsVersion v;
  ASSERT_TRUE(GetOsVersion(v));
  EXPECT_EQ(v.platformId, 2u);
  EXPECT_EQ(v.major, 5u);
  EXPECT_EQ(v.minor, 1u);
  EXPECT_EQ(v.build, 2600u);
  EXPECT_EQ(ScreenWidth(), 1024);
  EXPECT_EQ(ScreenHeight(), 768);

  // The same world as a Windows NT 4.0 panel.
  ASSERT_TRUE(world::SetWorldValue("Machine", "Major", "4"));
  ASSERT_TRUE(world::SetWorldValue("Machine", "Minor", "0"));
  ASSERT_TRUE(world::SetWorldValue("Machine", "Build", "1381"));
  ASSERT_TRUE(world::SetWorldValue("Machine", "ScreenWidth", "800"));
  // GetOsVersion and ScreenWidth read the world's values on each call, so the new values show
  // without reloading the world.
  ASSERT_TRUE(GetOsVersion(v));
  EXPECT_EQ(v.major, 4u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.build, 1381u);
  EXPECT_EQ(ScreenWidth(), 800);
}

TEST_F(System, RestartsAreRecordedAndNeedThePrivilege) {
  // Without EnableShutdownPrivilege the restart fails with kErrPrivilegeNotHeld and adds no count.
  EXPECT_FALSE(ExitWindows(6, 0xFFFFFFFFu));
  EXPECT_EQ(LastErrorCode(), kErrPrivilegeNotHeld);
  EXPECT_EQ(world::StateValue("Restarts"), "");

  EnableShutdownPrivilege();
  ASSERT_TRUE(ExitWindows(6, 0xFFFFFFFFu));
  EXPECT_EQ(world::StateValue("Restarts"), "1");
  // InitiateShutdown with reboot set counts as a restart too, raising the count to 2.
  ASSERT_TRUE(InitiateShutdown("", 0, true, true));
  EXPECT_EQ(world::StateValue("Restarts"), "2");

  const std::string log = test::WorldLog("restarts.log");
  EXPECT_NE(log.find("ExitWindowsEx flags=6 reserved=-1 (restart)"), std::string::npos) << log;
  EXPECT_NE(log.find("InitiateSystemShutdown timeout=0 force=1 reboot=1"), std::string::npos)
      << log;
  // With std::regex's default grammar '^' matches only at the start of the whole log, so the first
  // entry must be the timestamped ExitWindowsEx line.
  EXPECT_TRUE(
      std::regex_search(log, std::regex(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d ExitWindowsEx)")));
}

TEST_F(System, ARestartEndsTheProgram) {
  // The block runs in a child process. With SetRestartEndsProgram on, ExitWindows ends that
  // process with code 0, so the stderr line and exit(3) are never reached.
  EXPECT_EXIT(
      {
        posix::SetRestartEndsProgram(true);
        EnableShutdownPrivilege();
        ExitWindows(6, 0xFFFFFFFFu);
        std::fprintf(stderr, "still running\n");
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  // The count written by the child is read here in the parent, so it is kept in the world's state
  // and not in process memory.
  EXPECT_EQ(world::StateValue("Restarts"), "1");
}

TEST_F(System, PreviousInstanceIsAnotherProcessOfTheSameWorld) {
  // The two pipes form a handshake: the child reports its answer and then blocks until the parent,
  // after its own check, lets it go. This keeps the child alive exactly while the parent asks.
  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char answer = PreviousInstanceRunning() ? 'y' : 'n';
    // _exit ends the forked child without running atexit handlers or flushing the copied stdio
    // buffers; exit code 2 marks a failed pipe transfer.
    if (::write(toParent[1], &answer, 1) != 1) ::_exit(2);
    char go;
    if (::read(toChild[0], &go, 1) != 1) ::_exit(2);
    ::_exit(0);
  }
  char childSaw = 0;
  ASSERT_EQ(::read(toParent[0], &childSaw, 1), 1);
  EXPECT_EQ(childSaw, 'n') << "the first instance sees none";
  EXPECT_TRUE(PreviousInstanceRunning()) << "the child runs";
  char go = 'g';
  ASSERT_EQ(::write(toChild[1], &go, 1), 1);
  int status;
  ::waitpid(child, &status, 0);
  // Once waitpid has reaped the child, no other instance remains, and the parent never counts
  // itself.
  EXPECT_FALSE(PreviousInstanceRunning()) << "the child has ended";
  EXPECT_FALSE(PreviousInstanceRunning()) << "asking again does not see itself";
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST_F(System, CommandLineAndTimeStamps) {
  // CommandLine returns each of the two two-byte sequences set here as a single byte. The literal
  // is split before "e.txt" so that 'e' is not read as a further hex digit of the \x escape.
  posix::SetCommandLine(
      "TransferSystem|0|\\\\PANEL1|2|Gr\xC3\xBC\xC3\x9F"
      "e.txt");
  EXPECT_EQ(CommandLine(),
            "TransferSystem|0|\\\\PANEL1|2|Gr\xFC\xDF"
            "e.txt");
  EXPECT_TRUE(
      std::regex_match(LocalTimeStamp(), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")));
  // The process id must be the POSIX pid; the thread id is only checked to be nonzero.
  EXPECT_EQ(CurrentProcessId(), static_cast<uint32_t>(::getpid()));
  EXPECT_NE(CurrentThreadId(), 0u);
}

// The long date and time of a world: the English (United States) forms.
TEST(Clock, LongLocalTimeHasTheUsForms) {
  // The cases check the 12-hour clock: 14:05 becomes 2:05 PM, 0:30 becomes 12:30 AM and 12:00
  // becomes 12:00 PM. The day is zero-padded but the hour is not.
  struct Case {
    int year, month, day, hour, minute, second;
    const char* text;
  } cases[] = {
      {2008, 12, 3, 14, 5, 9, "Wednesday, December 03, 2008 2:05:09 PM"},
      {2024, 2, 29, 0, 30, 0, "Thursday, February 29, 2024 12:30:00 AM"},
      {2010, 7, 11, 12, 0, 59, "Sunday, July 11, 2010 12:00:59 PM"},
  };
  for (const Case& c : cases) {
    struct tm local = {};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    // -1 lets mktime decide whether daylight saving applies, so each wall-clock time round-trips
    // through local time.
    local.tm_isdst = -1;
    // mktime gives seconds since 1970. Adding 11644473600 seconds moves the origin to 1601, and
    // multiplying by 10,000,000 gives the 100-nanosecond ticks of a Windows file time.
    uint64_t fileTime = (static_cast<uint64_t>(::mktime(&local)) + 11644473600ULL) * 10000000ULL;
    EXPECT_EQ(clock::FormatLongLocalTime(fileTime), c.text);
  }
}

}  // namespace
}  // namespace zel::sys
