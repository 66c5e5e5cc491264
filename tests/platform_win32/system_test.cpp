// Environment, computer name, version, restarts and the command line through
// the Win32 calls. The test prefix runs as Windows XP (32-bit build) or XP
// x64 (64-bit build), as scripts/wine-prefix.sh sets it.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/win32/system_win32.h"
#include "platform/win32/win.h"
#include "tests/support/test_machine.h"

namespace zel {
namespace {

class SystemTest : public ::testing::Test {
 protected:
  test::TestMachine machine_;
};

TEST_F(SystemTest, EnvironmentVariables) {
  std::string value = "unchanged";
  EXPECT_FALSE(sys::GetEnv("ZEL_TEST_UNSET", value));
  EXPECT_EQ(LastErrorCode(), kErrEnvVarNotFound);
  ASSERT_TRUE(sys::SetEnv("ZEL_TEST_VAR", std::string(600, 'v')));  // longer than a first buffer
  ASSERT_TRUE(sys::GetEnv("zel_test_var", value));
  EXPECT_EQ(value, std::string(600, 'v'));

  // The fixture's machine.
  ASSERT_TRUE(sys::GetEnv("TMP", value));
  EXPECT_EQ(value, "e:\\temp");
  ASSERT_TRUE(sys::GetEnv("SystemRoot", value));
  EXPECT_EQ(value, "e:\\winnt");
}

TEST_F(SystemTest, ExpandEnvironmentReplacesKnownNamesOnly) {
  ASSERT_TRUE(sys::SetEnv("ZEL_DIR", "f:\\oem"));
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%ZEL_DIR%\\hmi.ini", "f:\\oem\\hmi.ini"},
      {"%zel_dir%%ZEL_DIR%", "f:\\oemf:\\oem"},
      {"%ZEL_NOT_SET%\\x", "%ZEL_NOT_SET%\\x"},
      {"100%", "100%"},
      {"", ""},
      {"%SystemRoot%\\system.ini", "e:\\winnt\\system.ini"},
  };
  for (const Case& c : cases) EXPECT_EQ(sys::ExpandEnvironment(c.text), c.expected) << c.text;
  std::string longText(3000, 'a');
  EXPECT_EQ(sys::ExpandEnvironment(longText + "%ZEL_DIR%"), longText + "f:\\oem");
}

TEST_F(SystemTest, WindowsDirectoryIsTheSystemsNotTheEnvironments) {
  std::string dir = sys::WindowsDirectory();
  EXPECT_TRUE(files::FolderExists(dir)) << dir;
  EXPECT_TRUE(EqualNoCase(dir, "C:\\windows")) << dir;  // SystemRoot is e:\winnt here
}

TEST_F(SystemTest, ComputerNameIsTheMachinesNameUntilTheNextStart) {
  std::string name;
  ASSERT_TRUE(sys::GetComputerName(name)) << LastErrorText();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), 15u);
  std::string fromEnvironment;
  if (sys::GetEnv("COMPUTERNAME", fromEnvironment)) {
    EXPECT_EQ(name, fromEnvironment);
  }
  // A new name is the one of the next start (Wine starts each session with
  // the host's name, so the test prefix never keeps it).
  ASSERT_TRUE(sys::SetComputerName("PANEL7")) << LastErrorText();
  std::string now;
  ASSERT_TRUE(sys::GetComputerName(now));
  EXPECT_EQ(now, name);
}

TEST_F(SystemTest, InvalidComputerNamesAreRefused) {
  for (const char* bad : {"", "PANEL 2", "A*B", "PANEL1234567890AB", "A/B", "A\\B", "A,B"}) {
    EXPECT_FALSE(sys::SetComputerName(bad)) << bad;
    EXPECT_EQ(LastErrorCode(), kErrInvalidParameter) << bad;
  }
}

TEST_F(SystemTest, VersionIsTheTestPrefixesWindowsXp) {
  sys::OsVersion v;
  ASSERT_TRUE(sys::GetOsVersion(v)) << LastErrorText();
  EXPECT_EQ(v.platformId, 2u);
  // Both kinds of test prefix report Windows XP, the panels' system.
  EXPECT_EQ(v.major, 5u);
  EXPECT_EQ(v.minor, 1u);
  EXPECT_EQ(v.build, 2600u);
}

TEST(CommandLineTest, ArgumentsFollowTheProgramName) {
  struct Case {
    const char* commandLine;
    const char* arguments;
  } cases[] = {
      {"\"C:\\Program Files\\zelname.exe\" TransferSystem|0|\\\\PANEL1|1",
       "TransferSystem|0|\\\\PANEL1|1"},
      {"zelname.exe   DEBUG x", "DEBUG x"},
      {"zelname.exe\t-Desktop", "-Desktop"},
      {"c:\\RunOEM\\Seq\\zelname.exe", ""},
      {"\"c:\\RunOEM\\Seq\\zelname.exe\"", ""},
      {"\"c:\\RunOEM\\Seq\\zelname.exe\"   ", ""},
      {"zelname.exe \"SetNetConfigXP|1|||||LAN\"", "\"SetNetConfigXP|1|||||LAN\""},
      {"zelname.exe Standalone  ", "Standalone  "},  // trailing blanks stay
      {"\"zel name.exe\"Brevant", "Brevant"},
      {"\"unterminated name.exe Brevant", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sys::win32::ArgumentsAfterProgramName(c.commandLine), c.arguments) << c.commandLine;
}

TEST_F(SystemTest, SuppressedRestartIsLoggedAndReturns) {
  // The fixture turned "a restart ends the program" off.
  ASSERT_TRUE(sys::SetEnv("ZELNAME_NO_RESTART", "1"));
  sys::EnableShutdownPrivilege();
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(sys::ExitWindows(6, 0xFFFFFFFFu));
  EXPECT_TRUE(sys::InitiateShutdown("", 0, true, true));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "restart suppressed\nrestart suppressed\n");
}

using SystemDeathTest = SystemTest;

// Each death test statement runs in a new process of this executable,
// which starts without the shutdown privilege.
TEST_F(SystemDeathTest, SuppressedRestartStillEndsTheProgram) {
  ASSERT_TRUE(sys::SetEnv("ZELNAME_NO_RESTART", "1"));
  sys::SetRestartEndsProgramForTests(true);
  EXPECT_EXIT(
      {
        sys::EnableShutdownPrivilege();
        sys::ExitWindows(6, 0xFFFFFFFFu);
        std::exit(99);
      },
      ::testing::ExitedWithCode(0), "restart suppressed");
  EXPECT_EXIT(
      {
        sys::EnableShutdownPrivilege();
        sys::InitiateShutdown("", 0, true, true);
        std::exit(99);
      },
      ::testing::ExitedWithCode(0), "restart suppressed");
}

TEST_F(SystemDeathTest, RestartNeedsTheShutdownPrivilegeLogoffDoesNot) {
  ASSERT_TRUE(sys::SetEnv("ZELNAME_NO_RESTART", "1"));
  sys::SetRestartEndsProgramForTests(true);
  auto refused = [](bool ok) { return !ok && LastErrorCode() == kErrPrivilegeNotHeld ? 2 : 3; };
  EXPECT_EXIT(std::exit(refused(sys::ExitWindows(6, 0xFFFFFFFFu))), ::testing::ExitedWithCode(2),
              "");
  EXPECT_EXIT(std::exit(refused(sys::InitiateShutdown("", 0, true, true))),
              ::testing::ExitedWithCode(2), "");
  EXPECT_EXIT(
      {
        sys::ExitWindows(0, 0xFFFFFFFFu);  // log off
        std::exit(99);
      },
      ::testing::ExitedWithCode(0), "restart suppressed");
}

TEST_F(SystemDeathTest, PreviousInstanceSeesTheRunningOne) {
  EXPECT_FALSE(sys::PreviousInstanceRunning());
  EXPECT_FALSE(sys::PreviousInstanceRunning());  // asking again changes nothing
  // A second process of the same executable finds this one.
  EXPECT_EXIT(std::exit(sys::PreviousInstanceRunning() ? 7 : 3), ::testing::ExitedWithCode(7),
              "");
}

TEST_F(SystemTest, ProcessAndThreadIds) {
  EXPECT_NE(sys::CurrentProcessId(), 0u);
  EXPECT_NE(sys::CurrentThreadId(), 0u);
  EXPECT_NE(sys::CurrentThreadId(), sys::CurrentProcessId());
}

TEST_F(SystemTest, LocalTimeStampIsDateBlankTime) {
  std::time_t now = std::time(nullptr);
  std::string stamp = sys::LocalTimeStamp();
  std::string year = std::to_string(std::localtime(&now)->tm_year + 1900);
  size_t blank = stamp.find(' ');
  ASSERT_NE(blank, std::string::npos) << stamp;
  EXPECT_NE(stamp.substr(0, blank).find(year.substr(2)), std::string::npos) << stamp;
  EXPECT_NE(stamp.find(':', blank), std::string::npos) << stamp;
}

// The long date and time are the system's own forms, of the local time.
TEST_F(SystemTest, LongLocalTimeIsTheSystemsLongForms) {
  SYSTEMTIME st = {};
  st.wYear = 2008;
  st.wMonth = 12;
  st.wDay = 3;
  st.wHour = 14;
  st.wMinute = 5;
  st.wSecond = 9;
  FILETIME local, utc;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  uint64_t fileTime = (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
  FileTimeToSystemTime(&local, &st);  // with its day of the week
  char date[128], time[64];
  ASSERT_NE(GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, date, sizeof date), 0);
  ASSERT_NE(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, sizeof time), 0);
  std::string text = clock::FormatLongLocalTime(fileTime);
  EXPECT_EQ(text, std::string(date) + " " + time);
  EXPECT_NE(text.find("2008"), std::string::npos) << text;
  EXPECT_NE(text.find(":05:09"), std::string::npos) << text;
  EXPECT_EQ(text.find("03.12.2008"), std::string::npos) << "not the short form: " << text;
}

TEST_F(SystemTest, ErrorTextIsTheSystemsMessageWithoutLineEnd) {
  // The words differ between Windows and Wine; their form does not.
  std::string notFound = ErrorText(kErrFileNotFound);
  std::string denied = ErrorText(kErrAccessDenied);
  std::string unknown = ErrorText(0x2FFFFFFF);
  for (const std::string& text : {notFound, denied, unknown}) {
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
  EXPECT_NE(notFound, denied);
  SetLastErrorCode(kErrFileNotFound);
  EXPECT_EQ(LastErrorText(), notFound);
}

}  // namespace
}  // namespace zel
