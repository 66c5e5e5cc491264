// The file and folder lists of the progress forms (File1, Dir1): which
// entries they show and in which order; and whether a folder tree holds a
// file. Shared by the copy-job engine, the installation and the transfers.
#pragma once
#include <string>
#include <vector>

#include "platform/files.h"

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

// The entries of ListFiles' names, in the same order.
std::vector<files::Entry> MatchingFiles(const std::vector<files::Entry>& entries,
                                        const std::string& pattern, bool includeHidden);
// ListFolders from a listing.
std::vector<std::string> FolderPaths(const std::vector<files::Entry>& entries,
                                     const std::string& folder);

// Whether the folder or one below it holds a file; false when it cannot be
// listed.
bool HoldsAFile(const std::string& folder);

}  // namespace zel
