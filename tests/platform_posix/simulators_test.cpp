/*
 * Tests the simulations of Windows tools (regsvr32, regedit, sc, net and cmd with subst) that
 * StartCommand runs in place of real programs. IsSimulatedProgram decides by bare name or by a
 * path in the Windows folder. Each simulation records its effect in the world state read through
 * ReadState, in the world registry or in files, and logs "] <line> -> exit <code>" to
 * commands.log, which Exit parses. Run starts a line with style 6 and waits until its process has
 * ended.
 */
#include "platform/posix/simulators.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <ctime>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/posix/internal.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "tests/platform_posix/helpers.h"
#include "tests/support/test_machine.h"

namespace zel::posix {
namespace {

class Simulators : public ::testing::Test {
 protected:
  // Starts a command line and waits for its end (simulations end at once).
  void Run(const std::string& line) {
    uint32_t pid = 0;
    ASSERT_TRUE(proc::StartCommand(line, 6, pid)) << line << ": " << LastErrorText();
    ASSERT_TRUE(Ended(pid)) << line;
  }
  static bool Ended(uint32_t pid) {
    // 5 ms times 2000 tries waits about ten seconds.
    struct timespec pause = {0, 5 * 1000 * 1000};
    for (int i = 0; i < 2000; ++i) {
      if (!proc::ProcessExists(pid)) return true;
      ::nanosleep(&pause, nullptr);
    }
    return false;
  }
  static std::string State(const std::string& section, const std::string& key) {
    return ReadState().Get(section, key);
  }
  // The exit code the simulation recorded for a command line.
  static std::string Exit(const std::string& line) {
    std::string log = test::WorldLog("commands.log");
    // rfind takes the latest run, since some tests run the same line more than once.
    size_t at = log.rfind("] " + line + " -> exit ");
    if (at == std::string::npos) return "not run";
    // Skips "] " (2 characters), the line itself and " -> exit " (9 characters); the code runs
    // from there up to the next space.
    at += 2 + line.size() + 9;
    return log.substr(at, log.find(' ', at) - at);
  }
  test::TestMachine machine;
};

TEST_F(Simulators, CommandsAreRecognisedByNameOrInTheWindowsFolder) {
  struct Case {
    const char* program;
    const char* command;  // "" when not simulated
  } cases[] = {
      {"regsvr32", "regsvr32"},
      {"REGEDIT.EXE", "regedit"},
      {"e:\\winnt\\system32\\sc.exe", "sc"},
      {"E:\\WINNT\\regedit.exe", "regedit"},
      {"cmd", "cmd"},
      {"d:\\tools\\regsvr32.exe", ""},  // a program of its own
      {"netsh", ""},
      {"setup", ""},
  };
  for (const Case& c : cases) {
    std::string command;
    // command receives the tool's bare lower-case name, with no folder or extension.
    bool simulated = IsSimulatedProgram(c.program, command);
    EXPECT_EQ(simulated, *c.command != 0) << c.program;
    if (simulated) {
      EXPECT_EQ(command, c.command) << c.program;
    }
  }
}

TEST_F(Simulators, Regsvr32RecordsRegistrations) {
  machine.WriteFile("f:\\oem\\HmiObj.ocx", "MZ");
  ASSERT_TRUE(files::SetCurrentDirectory("f:\\oem"));
  // Doubled spaces and a differently cased path still register the file under its on-disk
  // spelling.
  Run("regsvr32 /s  f:\\OEM\\hmiobj.ocx");
  EXPECT_EQ(State("ComRegistrations", "f:\\oem\\HmiObj.ocx"), "1");
  EXPECT_EQ(Exit("regsvr32 /s  f:\\OEM\\hmiobj.ocx"), "0");
  // /u with a name relative to the current folder clears the same entry back to empty.
  Run("regsvr32 /s /u HmiObj.ocx");  // relative to the current folder
  EXPECT_EQ(State("ComRegistrations", "f:\\oem\\HmiObj.ocx"), "");

  Run("regsvr32 /s f:\\oem\\missing.dll");
  // A missing file exits with 3 and a missing argument with 1.
  EXPECT_EQ(Exit("regsvr32 /s f:\\oem\\missing.dll"), "3");
  Run("regsvr32 /s");
  EXPECT_EQ(Exit("regsvr32 /s"), "1");
}

TEST_F(Simulators, RegeditImportsIntoTheWorldRegistry) {
  machine.WriteFile("f:\\oem\\baudrate.reg",
                    "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tervane\\Com]\r\n"
                    "\"Baud\"=dword:00009600\r\n\"Port\"=\"COM2\"\r\n");
  Run("regedit /s f:\\oem\\baudrate.reg");
  std::string port;
  EXPECT_TRUE(registry::ReadString(registry::Hive::LocalMachine, "SOFTWARE\\Tervane\\Com", "Port",
                                   port));
  EXPECT_EQ(port, "COM2");
  EXPECT_EQ(Exit("regedit /s f:\\oem\\baudrate.reg"), "0");

  machine.WriteFile("f:\\oem\\broken.reg", "not a registry file\r\n");
  Run("regedit /s f:\\oem\\broken.reg");
  // A broken file and a missing file both exit with 1.
  EXPECT_EQ(Exit("regedit /s f:\\oem\\broken.reg"), "1");
  Run("regedit /s f:\\oem\\none.reg");
  EXPECT_EQ(Exit("regedit /s f:\\oem\\none.reg"), "1");
}

TEST_F(Simulators, ServicesAreStartedStoppedAndConfigured) {
  // Each step checks the exit code and one state entry; state carries over between steps, so the
  // second "net start browser" finds Browser already running and gives 2, and the bad start= forms
  // give sc's usage code 1639 while leaving "auto" in place.
  struct Step {
    const char* line;
    const char* exit;
    const char* section;
    const char* key;
    const char* state;
  } steps[] = {
      {"sc config Browser start= auto", "0", "ServiceStart", "Browser", "auto"},
      {"net start Browser", "0", "Services", "Browser", "running"},
      {"net start browser", "2", "Services", "Browser", "running"},  // already started
      {"net stop Browser", "0", "Services", "Browser", "stopped"},
      {"net stop Browser", "2", "Services", "Browser", "stopped"},  // not started
      {"net stop protectedstorage", "0", "Services", "protectedstorage", "stopped"},
      {"sc config MSSQLSERVER start= disabled", "0", "ServiceStart", "MSSQLSERVER", "disabled"},
      {"net start MSSQLSERVER", "2", "Services", "MSSQLSERVER", ""},
      {"sc config Browser start=auto", "1639", "ServiceStart", "Browser", "auto"},  // sc's usage
      {"sc config Browser start= sometimes", "1639", "ServiceStart", "Browser", "auto"},
      {"net use x: \\\\PANEL1\\d$", "1", "Services", "x:", ""},
  };
  for (const Step& s : steps) {
    uint32_t pid = 0;
    ASSERT_TRUE(proc::StartCommand(s.line, 6, pid)) << s.line;
    ASSERT_TRUE(Ended(pid));
    EXPECT_EQ(State(s.section, s.key), s.state) << s.line;
    EXPECT_EQ(Exit(s.line), s.exit) << s.line;
  }
  // The log also carries the reason after the exit code.
  EXPECT_NE(test::WorldLog("commands.log")
                .find("] net start browser -> exit 2 (browser has already been started)"),
            std::string::npos);
}

TEST_F(Simulators, SubstMapsADriveListsAndRemovesIt) {
  machine.WriteFile("d:\\Panel\\oem\\hmi.ini", "[x]\r\n");
  Run("cmd /c subst G: d:\\panel");
  // The mapping is usable as soon as the command has ended, in both directions.
  EXPECT_EQ(machine.ReadFile("g:\\oem\\hmi.ini"), "[x]\r\n") << "the drive is real at once";
  EXPECT_TRUE(files::WriteAll("g:\\new.txt", "n"));
  EXPECT_EQ(machine.ReadFile("d:\\panel\\new.txt"), "n");

  Run("cmd /c subst >\"d:\\subst.txt\"");
  // The listing shows the drive as "G:\:" and the folder in its on-disk spelling.
  EXPECT_EQ(machine.ReadFile("d:\\subst.txt"), "G:\\: => d:\\Panel\r\n");

  // A drive already mapped, a folder that is missing and a drive of the machine each exit with 1.
  Run("cmd /c subst g: d:\\panel");  // already substituted
  EXPECT_EQ(Exit("cmd /c subst g: d:\\panel"), "1");
  Run("cmd /c subst h: d:\\nowhere");
  EXPECT_EQ(Exit("cmd /c subst h: d:\\nowhere"), "1");
  Run("cmd /c subst c: d:\\panel");  // a drive of the machine
  EXPECT_EQ(Exit("cmd /c subst c: d:\\panel"), "1");

  // After /d the drive is gone, and a new listing still creates the output file but leaves it
  // empty.
  Run("cmd /c subst g: /d");
  EXPECT_FALSE(files::FolderExists("g:\\"));
  ASSERT_TRUE(files::DeleteFile("d:\\subst.txt"));
  Run("cmd /c subst > d:\\subst.txt");
  EXPECT_TRUE(machine.Exists("d:\\subst.txt"));
  EXPECT_EQ(machine.ReadFile("d:\\subst.txt"), "");
}

TEST_F(Simulators, CmdRunsOtherCommandLines) {
  machine.WriteFile("d:\\job\\mark.bat", "echo done > mark.txt\n");
  ASSERT_TRUE(files::SetCurrentDirectory("d:\\job"));
  Run("cmd /c d:\\job\\mark.bat");
  // mark.txt appears in d:\job, the current folder, and the batch body runs as a shell script.
  EXPECT_EQ(machine.ReadFile("d:\\job\\mark.txt"), "done\n");
  uint32_t pid = 0;
  // With the batch file missing, the start itself fails with file-not-found.
  EXPECT_FALSE(proc::StartCommand("cmd /c d:\\job\\none.bat", 6, pid));
  EXPECT_EQ(LastErrorCode(), kErrFileNotFound);
}

TEST_F(Simulators, TheWorkIsDoneWhenTheStartReturns) {
  // Fire and forget, as the installation starts regsvr32 and regedit: what
  // the command does is in place at once, and the process ends by itself.
  machine.WriteFile("f:\\oem\\a.dll", "MZ");
  uint32_t pid = 0;
  ASSERT_TRUE(proc::StartCommand("regsvr32 /s f:\\oem\\a.dll", 0, pid));
  // The state is checked right after StartCommand returns, before any wait.
  EXPECT_EQ(State("ComRegistrations", "f:\\oem\\a.dll"), "1");
  EXPECT_TRUE(Ended(pid));
}

TEST_F(Simulators, ASimulationShowsAsTheWindowsProgram) {
  // A process under the simulation's name, as the started child names itself.
  int ready[2];
  // The pipe signals the parent: the child closes both ends after naming itself, and the parent's
  // read returns 0 only once every write end is closed.
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::prctl(PR_SET_NAME, "zelsim:regedit", 0, 0, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c;
  EXPECT_EQ(::read(ready[0], &c, 1), 0);  // the child has named itself
  ::close(ready[0]);
  std::vector<proc::ProcessEntry> list;
  ASSERT_TRUE(proc::ListProcesses(list));
  std::string shown;
  for (const proc::ProcessEntry& p : list)
    if (p.id == static_cast<uint32_t>(child)) shown = p.path;
  // The name "zelsim:regedit" is listed as the Windows folder's regedit.exe.
  EXPECT_EQ(shown, "e:\\winnt\\regedit.exe");
  // The child pauses until ended, so the termination call is what stops it.
  EXPECT_TRUE(proc::TerminateProcessById(static_cast<uint32_t>(child), 0));
}

}  // namespace
}  // namespace zel::posix
