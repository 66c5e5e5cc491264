#include "platform/errors.h"

namespace zel {

namespace {
uint32_t g_lastError = 0;  // the program has one thread
}

void SetLastErrorCode(uint32_t code) { g_lastError = code; }
uint32_t LastErrorCode() { return g_lastError; }
std::string LastErrorText() { return ErrorText(g_lastError); }

}  // namespace zel
