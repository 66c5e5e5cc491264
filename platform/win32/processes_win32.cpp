#include "platform/faults.h"
#include "platform/files.h"
#include "platform/processes.h"
// clang-format off
#include "platform/win32/win.h"
#include <psapi.h>
// clang-format on

namespace zel::proc {

using zel::win32::Fail;
using zel::win32::FailLast;

namespace {

bool ProcessIds(std::vector<DWORD>& ids) {
  // Grown until the list no longer fills the buffer.
  std::vector<DWORD> buffer(4);
  for (;;) {
    DWORD bytes = 0;
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(DWORD));
    if (!EnumProcesses(buffer.data(), size, &bytes)) return FailLast();
    if (bytes < size) {
      buffer.resize(bytes / sizeof(DWORD));
      ids = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The path of the first module of a process, or "" when it cannot be read.
std::string FirstModulePath(DWORD id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
  if (process == nullptr) return "";
  std::string path;
  std::vector<HMODULE> modules(1024);
  DWORD needed = 0;
  if (EnumProcessModules(process, modules.data(),
                         static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed) &&
      needed >= sizeof(HMODULE)) {
    char buffer[MAX_PATH + 1];
    DWORD n = GetModuleFileNameExA(process, modules[0], buffer, MAX_PATH);
    path.assign(buffer, n);
  }
  CloseHandle(process);
  return path;
}

}  // namespace

bool ListProcesses(std::vector<ProcessEntry>& processes) {
  processes.clear();
  std::vector<DWORD> ids;
  if (!ProcessIds(ids)) return false;
  for (DWORD id : ids) {
    std::string path = FirstModulePath(id);
    if (path.empty()) continue;
    ProcessEntry entry;
    entry.id = id;
    entry.path = std::move(path);
    processes.push_back(std::move(entry));
  }
  return true;
}

bool TerminateProcessById(uint32_t id, uint32_t exitCode) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
  if (process == nullptr) return FailLast();
  bool ok = TerminateProcess(process, exitCode) != 0;
  if (!ok) FailLast();
  CloseHandle(process);
  return ok;
}

bool StartCommand(const std::string& commandLine, int windowStyle, uint32_t& pid,
                  const std::string&) {
  // A started program may change any file.
  files::NoteChange("");
  // Shell's styles are the ShowWindow values but for 6, "minimised without
  // focus", which is SW_SHOWMINNOACTIVE.
  int show;
  switch (windowStyle) {
    case 0: show = SW_HIDE; break;
    case 1: show = SW_SHOWNORMAL; break;
    case 2: show = SW_SHOWMINIMIZED; break;
    case 3: show = SW_SHOWMAXIMIZED; break;
    case 4: show = SW_SHOWNOACTIVATE; break;
    case 6: show = SW_SHOWMINNOACTIVE; break;
    default: return Fail(kErrInvalidParameter);
  }
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(show);
  PROCESS_INFORMATION info;
  ZeroMemory(&info, sizeof info);
  if (faults::Fail(faults::Kind::Start, commandLine)) return false;
  std::string line = commandLine;  // CreateProcessA may write into it
  BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &info);
  // Wine under load now and then refuses a start with an internal error
  // that a second try does not meet; any other refusal stands.
  if (!started && GetLastError() == ERROR_INTERNAL_ERROR) {
    line = commandLine;
    started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info);
  }
  if (!started) return FailLast();
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  pid = info.dwProcessId;
  return true;
}

bool ProcessExists(uint32_t pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return FailLast();
  bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running ? true : Fail(kErrInvalidParameter);
}

}  // namespace zel::proc
