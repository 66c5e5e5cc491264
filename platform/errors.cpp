#include "platform/errors.h"

#include "platform/wmi.h"

namespace zel {

namespace {
uint32_t g_lastError = 0;  // the program has one thread
}

void SetLastErrorCode(uint32_t code) { g_lastError = code; }
uint32_t LastErrorCode() { return g_lastError; }
std::string LastErrorText() {
  // WMI's codes have no system message; WMI names them itself.
  const char* wmi = wmi::ErrorDescription(g_lastError);
  return *wmi ? wmi : ErrorText(g_lastError);
}

}  // namespace zel
