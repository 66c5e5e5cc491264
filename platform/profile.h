// Private-profile (ini) files with the rules of GetPrivateProfileStringA and
// WritePrivateProfileStringA. One engine serves both builds; every write
// replaces the file atomically.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile_core.h"

namespace zel::profile {

// Copies at most size - 1 characters of the value (or default) into out and
// returns their number. Without a section: the section names; without a
// key: the key names of the section; each NUL-terminated, the list ends with
// a second NUL (size - 2 when cut).
uint32_t GetString(const std::optional<std::string>& section,
                   const std::optional<std::string>& key, const std::string& defaultValue,
                   std::string& out, uint32_t size, const std::string& file);

// Writes one value. Without a value the key is deleted; without a key the
// section is deleted. A section, key or value with a CR or LF is refused
// (kErrInvalidParameter) and the file left as it is.
bool WriteString(const std::optional<std::string>& section, const std::optional<std::string>& key,
                 const std::optional<std::string>& value, const std::string& file);

// Several writes to one file in one go: the same content as WriteString for
// each change in order (every change names a section), with one read and
// one replacement of the file. False, with the error, when the file cannot
// be read or written or a change carries a line end; the file is then
// unchanged.
bool WriteStrings(const std::vector<core::Change>& changes, const std::string& file);

// The content of `base` (a missing base is an empty file) with the changes,
// written as `file` in one replacement: a reader of `file` sees it either as
// it was or with everything. False, with the error, as WriteStrings.
bool WriteStringsOver(const std::string& base, const std::vector<core::Change>& changes,
                      const std::string& file);

// The text of a file as the functions above read it: one saved as Unicode
// (UTF-16LE with its byte-order mark) comes in the ANSI code page. False,
// with the error, when it cannot be read.
bool ReadText(const std::string& file, std::string& text);

}  // namespace zel::profile
