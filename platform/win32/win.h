// Windows headers for the Win32 layer. The "A" macros of windows.h would
// rename the platform functions of the same name, so they are undone here.
#pragma once

#include <windows.h>

#undef CopyFile
#undef DeleteFile
#undef MoveFile
#undef GetComputerName
#undef SetComputerName
#undef SetComputerNameEx
#undef SetCurrentDirectory
#undef ExpandEnvironmentStrings
#undef MessageBox
#undef ExitWindows

#include <cstdint>
#include <string>

#include "platform/errors.h"

namespace zel::win32 {

// Takes GetLastError() over as the platform error and returns false.
inline bool FailLast() {
  SetLastErrorCode(static_cast<uint32_t>(::GetLastError()));
  return false;
}
inline bool Fail(uint32_t code) {
  SetLastErrorCode(code);
  return false;
}

}  // namespace zel::win32
