// The system: environment, computer name, Windows version, restarts, the
// command line, time stamps.
#pragma once
#include <cstdint>
#include <string>

namespace zel::sys {

// GetEnvironmentVariable: false when the variable is not set.
bool GetEnv(const std::string& name, std::string& value);
bool SetEnv(const std::string& name, const std::string& value);
// ExpandEnvironmentStrings: %NAME% replaced where NAME is set.
std::string ExpandEnvironment(const std::string& text);

// The Windows folder that private-profile files without a folder refer to.
std::string WindowsDirectory();

bool GetComputerName(std::string& name);
// SetComputerName: the name the machine takes at its next start.
bool SetComputerName(const std::string& name);
// SetComputerNameEx with the physical DNS host name (Windows 2000 and
// later): host name and computer name at the next start.
bool SetComputerNameEx(const std::string& name);

struct OsVersion {
  uint32_t platformId = 0;  // 1 Windows 9x, 2 Windows NT
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};
bool GetOsVersion(OsVersion& version);

// Enables the shutdown privilege of the process; results are ignored.
void EnableShutdownPrivilege();
// ExitWindowsEx. A restart ends this program as Windows would.
bool ExitWindows(uint32_t flags, uint32_t reserved);
// InitiateSystemShutdown for the local machine.
bool InitiateShutdown(const std::string& message, uint32_t timeoutSeconds, bool forceAppsClosed,
                      bool rebootAfterShutdown);
// Tests only: whether a suppressed restart (ZELNAME_NO_RESTART=1) still ends
// the program, as the real restart would. Default true.
void SetRestartEndsProgramForTests(bool ends);

// Hands the program's arguments to the platform (the Linux build joins
// them into the command line; Windows reads its own).
void SetProgramArguments(int argc, char** argv);
// The command line after the program's name, as the program was given it.
std::string CommandLine();
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();
// True when another instance of this executable is already running.
bool PreviousInstanceRunning();

// Local date and time: short date, a blank, long time.
std::string LocalTimeStamp();

// Screen size in pixels.
int ScreenWidth();
int ScreenHeight();

// The network name a drive ("x:") is connected to; false when it is no
// network connection.
bool DriveRemoteName(const std::string& drive, std::string& remote);
// True when a top-level window has exactly this title.
bool WindowExists(const std::string& title);

}  // namespace zel::sys
