// Several private-profile writes to one file in one go: the file is read
// once, the changes are applied in order with the rules of
// WritePrivateProfileStringA, and it is replaced once.
#pragma once
#include <string>
#include <vector>

#include "platform/profile_core.h"

namespace zel::profile {

// The same file content as calling WriteString for each change in order
// (every change names a section). False, with the error, when the file
// cannot be read or written; the file is then unchanged.
bool WriteStrings(const std::vector<core::Change>& changes, const std::string& file);

}  // namespace zel::profile
