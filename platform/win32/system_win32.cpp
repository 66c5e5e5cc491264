/*
 * Win32 system services. Buffers for text results start at a fixed size and are enlarged by the
 * size the API asks for, then the call is repeated until the text fits. Restart and shutdown calls
 * go through RestartSuppressed first: when ZELNAME_NO_RESTART is "1", they only report and then
 * end the process, unless SetRestartEndsProgram(false) keeps it running. Failures set their error
 * through Fail or FailLast and return false.
 */
#include "platform/system.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/win32/system_win32.h"
#include "platform/win32/win.h"

namespace zel::sys {

using zel::win32::Fail;
using zel::win32::FailLast;

namespace win32 {

namespace {
// Read by RestartSuppressed; while true, a suppressed restart still ends the program, as a real
// one would.
bool g_restartEndsProgram = true;
}

void SetRestartEndsProgram(bool ends) { g_restartEndsProgram = ends; }

// Skips the program name, quoted up to its closing quote or otherwise up to the first blank, then
// the blanks after it. "\"C:\a b\p.exe\"  -x y" gives "-x y", and an unclosed quote gives "".
std::string ArgumentsAfterProgramName(const std::string& commandLine) {
  size_t i = 0;
  if (!commandLine.empty() && commandLine[0] == '"') {
    size_t close = commandLine.find('"', 1);
    i = close == std::string::npos ? commandLine.size() : close + 1;
  } else {
    while (i < commandLine.size() && commandLine[i] != ' ' && commandLine[i] != '\t') ++i;
  }
  while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
  return commandLine.substr(i);
}

}  // namespace win32

void SetRestartEndsProgramForTests(bool ends) { win32::SetRestartEndsProgram(ends); }

namespace {

// True only if the process token holds SeShutdownPrivilege and has it enabled, not merely present.
// Any failed lookup gives false.
bool ShutdownPrivilegeEnabled() {
  LUID shutdown;
  if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &shutdown)) return false;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  DWORD size = 0;
  // This first call only reports the size that is needed.
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<char> buffer(size + sizeof(TOKEN_PRIVILEGES));
  bool enabled = false;
  if (GetTokenInformation(token, TokenPrivileges, buffer.data(), static_cast<DWORD>(buffer.size()),
                          &size)) {
    const TOKEN_PRIVILEGES* list = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < list->PrivilegeCount; ++i) {
      const LUID_AND_ATTRIBUTES& p = list->Privileges[i];
      if (p.Luid.LowPart == shutdown.LowPart && p.Luid.HighPart == shutdown.HighPart)
        enabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
  }
  CloseHandle(token);
  return enabled;
}

// Under the test runner and in scenarios a restart would end the Wine
// session the program runs in. It still fails as Windows would without the
// shutdown privilege.
bool RestartSuppressed(bool needsPrivilege, bool& result) {
  std::string value;
  // false tells the caller to do the real restart. That happens unless the variable is exactly
  // "1".
  if (!GetEnv("ZELNAME_NO_RESTART", value) || value != "1") return false;
  if (needsPrivilege && !ShutdownPrivilegeEnabled()) {
    result = Fail(ERROR_PRIVILEGE_NOT_HELD);
    return true;
  }
  result = true;
  std::fputs("restart suppressed\n", stderr);
  std::fflush(stderr);
  OutputDebugStringA("restart suppressed\n");
  // Ends with exit code 0.
  if (win32::g_restartEndsProgram) ExitProcess(0);
  return true;
}

// For calls that return the copied length when the text fits, or the size needed including the NUL
// when it does not. With 256 bytes and a 300-character result, 301 comes back, the buffer becomes
// 302, and the retry returns 300. A return of 0 gives "".
template <typename Fn>
std::string GrowingBuffer(Fn fn) {
  std::string buffer(256, '\0');
  for (;;) {
    DWORD n = fn(&buffer[0], static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n + 1, '\0');
  }
}

}  // namespace

// The last error is cleared first, so that a 0 from a variable that is set but empty can be told
// apart from one that is not found.
bool GetEnv(const std::string& name, std::string& value) {
  std::string buffer(256, '\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      DWORD err = GetLastError();
      if (err == ERROR_ENVVAR_NOT_FOUND) return Fail(err);
      value.clear();  // set, but empty
      return true;
    }
    // When the value fits, n leaves out the NUL; when the buffer is too small, n includes it. So n
    // < size tells the two cases apart, and assign(n) then has room.
    if (n < buffer.size()) {
      buffer.resize(n);
      value = buffer;
      return true;
    }
    buffer.assign(n, '\0');
  }
}

bool SetEnv(const std::string& name, const std::string& value) {
  if (!SetEnvironmentVariableA(name.c_str(), value.c_str())) return FailLast();
  return true;
}

// n includes the NUL, so n equal to the buffer size still fits. A failure returns the text
// unexpanded.
std::string ExpandEnvironment(const std::string& text) {
  std::string buffer(text.size() + 256, '\0');
  for (;;) {
    DWORD n = ExpandEnvironmentStringsA(text.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) return text;
    if (n <= buffer.size()) {
      buffer.resize(n - 1);  // n counts the terminating NUL
      return buffer;
    }
    buffer.assign(n, '\0');
  }
}

std::string WindowsDirectory() {
  return GrowingBuffer([](char* b, DWORD n) { return GetWindowsDirectoryA(b, n); });
}

bool GetComputerName(std::string& name) {
  char buffer[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof buffer;
  if (!GetComputerNameA(buffer, &size)) return FailLast();
  // On success, size counts the characters without the NUL.
  name.assign(buffer, size);
  return true;
}

namespace {
// Windows refuses names outside its character set; Wine takes any.
bool ValidName(const std::string& name) {
  // At most MAX_COMPUTERNAME_LENGTH (15) characters. Control characters, spaces and the listed
  // punctuation are refused, while bytes 0x80 and above pass.
  if (name.empty() || name.size() > MAX_COMPUTERNAME_LENGTH) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) <= ' ' || std::strchr("*+,/:;<=>?[\\]|\"", c) != nullptr)
      return false;
  }
  return true;
}
}  // namespace

bool SetComputerName(const std::string& name) {
  if (!ValidName(name)) return Fail(kErrInvalidParameter);
  if (!SetComputerNameA(name.c_str())) return FailLast();
  return true;
}

// Sets the DNS host name form of the computer name.
bool SetComputerNameEx(const std::string& name) {
  if (!ValidName(name)) return Fail(kErrInvalidParameter);
  // Looked up at run time: Windows NT 4.0 has no SetComputerNameExA.
  using SetEx = BOOL(WINAPI*)(COMPUTER_NAME_FORMAT, LPCSTR);
  auto setEx = reinterpret_cast<SetEx>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetComputerNameExA")));
  // If kernel32 lacks the export, this fails with ERROR_CALL_NOT_IMPLEMENTED.
  if (setEx == nullptr) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
  if (!setEx(ComputerNamePhysicalDnsHostname, name.c_str())) return FailLast();
  return true;
}

bool GetOsVersion(OsVersion& version) {
  OSVERSIONINFOA info;
  ZeroMemory(&info, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return FailLast();
  version.platformId = info.dwPlatformId;
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  version.build = info.dwBuildNumber & 0xFFFF;  // Windows 9x keeps more in the high word
  return true;
}

// Asks for SeShutdownPrivilege to be enabled on the process token and reports no result. A later
// shutdown without the privilege fails with its own error.
void EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token);
  TOKEN_PRIVILEGES wanted;
  ZeroMemory(&wanted, sizeof wanted);
  LookupPrivilegeValueA("", "SeShutdownPrivilege", &wanted.Privileges[0].Luid);
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  TOKEN_PRIVILEGES previous;
  DWORD previousLength = 0;
  AdjustTokenPrivileges(token, FALSE, &wanted, 16, &previous, &previousLength);
  // The token stays open for the life of the program.
}

bool ExitWindows(uint32_t flags, uint32_t reserved) {
  // Shutting down and restarting need the privilege, logging off does not.
  bool down = (flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF)) != 0;
  bool result;
  // Under suppression even a logoff returns true without logging off.
  if (RestartSuppressed(down, result)) return result;
  if (!ExitWindowsEx(flags, reserved)) return FailLast();
  return true;
}

bool InitiateShutdown(const std::string& message, uint32_t timeoutSeconds, bool forceAppsClosed,
                      bool rebootAfterShutdown) {
  bool result;
  if (RestartSuppressed(true, result)) return result;
  // Copied because InitiateSystemShutdownA takes a writable char*.
  std::string text = message;
  if (!InitiateSystemShutdownA(nullptr, &text[0], timeoutSeconds, forceAppsClosed,
                               rebootAfterShutdown))
    return FailLast();
  return true;
}

void SetProgramArguments(int, char**) {}  // Windows keeps the command line itself

// Only the arguments; the program name is removed.
std::string CommandLine() { return win32::ArgumentsAfterProgramName(GetCommandLineA()); }

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

bool PreviousInstanceRunning() {
  // One named mutex per executable path; the first instance keeps it open.
  static int answer = -1;
  // Worked out once. The handle is never closed, so the mutex lasts as long as the process, and a
  // later instance gets ERROR_ALREADY_EXISTS. Backslashes become '/' because a backslash is
  // reserved in kernel object names: "C:\Zel\app.exe" gives "ZelName!C:/ZEL/APP.EXE".
  if (answer < 0) {
    std::string name = "ZelName!";
    for (char c : Upper(files::ProgramPath())) name += c == '\\' ? '/' : c;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    answer = mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0;
  }
  return answer == 1;
}

// The user's short date format and time format, joined by a space. A format that fails leaves its
// part empty.
std::string LocalTimeStamp() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char date[128] = "";
  char time[128] = "";
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, sizeof time);
  return std::string(date) + " " + time;
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

// For a mapped drive such as "Z:", gives the network name behind it. The library is freed
// afterwards. If the library, the export or the call fails, the result is false and remote is left
// unchanged.
bool DriveRemoteName(const std::string& drive, std::string& remote) {
  // Looked up at run time: the network provider library is loaded only here.
  using Fn = DWORD(WINAPI*)(LPCSTR, LPSTR, LPDWORD);
  HMODULE mpr = LoadLibraryA("mpr.dll");
  if (!mpr) return false;
  Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(mpr, "WNetGetConnectionA")));
  char buffer[MAX_PATH] = {};
  DWORD size = sizeof buffer;
  bool ok = fn && fn(drive.c_str(), buffer, &size) == NO_ERROR;
  FreeLibrary(mpr);
  if (ok) remote = buffer;
  return ok;
}

// An exact match on the window title, with any window class.
bool WindowExists(const std::string& title) { return FindWindowA(nullptr, title.c_str()) != nullptr; }
int ScreenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

}  // namespace zel::sys
