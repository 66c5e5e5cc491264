// COM helpers shared by the Windows platform layer.
#pragma once
#include "platform/win32/win.h"

namespace zel::win32 {

// The process's COM security (the impersonation WMI needs), on a thread
// with COM set up. S_OK also when the process has it already.
HRESULT SetUpComSecurity();

}  // namespace zel::win32
