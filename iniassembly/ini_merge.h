// Ini fragments applied to ini files: key by key with the private-profile
// rules (merge or remove), or as text appended to the end of a file.
#pragma once
#include <string>
#include <vector>

namespace zel {

// One entry of a fragment file.
struct IniEntry {
  std::string Section;
  std::string Key;
  std::string Value;
};

// The entries of a fragment in file order, duplicates included: "[" at the
// start of a line opens a section (name up to the first "]"), ";" starts a
// comment, any other line with "=" is key = value (both trimmed of blanks).
// Entries before the first section do not count. Lines that open a section
// without "]" are returned in badHeaders (the name is then the rest of the
// line).
std::vector<IniEntry> ParseIniFragment(const std::vector<std::string>& lines,
                                       std::vector<std::string>* badHeaders = nullptr);

// Writes (remove false) or deletes (remove true) every entry of source in
// target, in source order, with the result of one WritePrivateProfileString
// per entry; the target is read once and replaced once. A missing source is
// no error; removing from a missing target does nothing.
void WriteIniDataFromFileToFile(const std::string& source, const std::string& target, bool remove);
void MergeIniFile(const std::string& source, const std::string& target);
void RemoveIniEntries(const std::string& source, const std::string& target);

// Appends the lines of source to target, starting on a new line and ending
// with a line end; creates target when missing. A missing source is no error.
void AppendFileToOrgFile(const std::string& source, const std::string& target);

}  // namespace zel
