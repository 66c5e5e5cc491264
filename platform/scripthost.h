// The script-host file services the program uses (file versions, forced
// folder deletes, last-modified times, environment expansion).
#pragma once
#include <string>

namespace zel::script {

// The file's version resource as four numbers joined by dots; "" when the
// file has none. False when the version cannot be read (missing file).
bool GetFileVersion(const std::string& path, std::string& version);
// Deletes a folder with everything in it, read-only files included.
bool DeleteFolderForce(const std::string& path);
// Last-modified time as local date and time text ("dd.mm.yyyy hh:mm:ss").
bool GetLastModifiedText(const std::string& path, std::string& text);
std::string ExpandEnvironmentStrings(const std::string& text);

}  // namespace zel::script
