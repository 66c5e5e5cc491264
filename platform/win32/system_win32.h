// Internals of the Win32 system layer that the tests reach directly.
#pragma once
#include <string>

namespace zel::sys::win32 {

// With ZELNAME_NO_RESTART=1 a restart is only logged ("restart suppressed");
// the program then ends as Windows would end it, unless a test turned that
// off here.
void SetRestartEndsProgram(bool ends);

// The text after the program name of a command line (VB's Command$): the
// quoted or unquoted program name and the blanks after it are skipped.
std::string ArgumentsAfterProgramName(const std::string& commandLine);

}  // namespace zel::sys::win32
