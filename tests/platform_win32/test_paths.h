// The child program of the process tests, next to the test executable.
#pragma once
#include <string>

#include "platform/files.h"

namespace zel::test {

inline std::string WaitChildPath() { return files::ProgramDir() + "\\waitchild.exe"; }

}  // namespace zel::test
