// The file and folder lists of the progress forms (File1, Dir1): which
// entries they show and in which order.
#pragma once
#include <string>
#include <vector>

namespace zel {

// Windows wildcard match without regard to case: "*" any run of characters,
// "?" one character, and a trailing ".*" also matches names without a dot.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Plain files of folder matching pattern, in name order: normal, read-only
// and archive files; hidden ones only with includeHidden; never system files.
// False when the folder cannot be listed.
bool ListFiles(const std::string& folder, const std::string& pattern, bool includeHidden,
               std::vector<std::string>& names);
// Full paths of the subfolders of folder that are not hidden, in name order.
bool ListFolders(const std::string& folder, std::vector<std::string>& paths);

}  // namespace zel
