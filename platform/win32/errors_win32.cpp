/*
 * Turns a Windows error code into the system's message text, without its trailing line break and
 * blanks, or into "Error <code>" when the system has no text for it.
 */
#include "platform/errors.h"

#include "platform/win32/win.h"

namespace zel {

std::string ErrorText(uint32_t code) {
  char* buffer = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text;
  if (n != 0 && buffer != nullptr) text.assign(buffer, n);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  if (text.empty()) text = "Error " + std::to_string(code);
  return text;
}

}  // namespace zel
