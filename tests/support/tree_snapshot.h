// Every file below a folder with its content, through the platform layer
// (both builds): what a refusal must leave as it was.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace zel::test {

// Files by upper-case path; paths in `except` are left out (the log).
inline void SnapshotInto(const std::string& folder, std::map<std::string, std::string>& out,
                         const std::vector<std::string>& except = {}) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return;
  for (const files::Entry& e : entries) {
    std::string path = folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + e.name;
    if (e.attributes & files::kDirectory) {
      SnapshotInto(path, out, except);
      continue;
    }
    bool skip = false;
    for (const std::string& x : except) skip = skip || EqualNoCase(x, path);
    if (skip) continue;
    std::string data;
    files::ReadAll(path, data);
    out[Upper(path)] = data;
  }
}

inline std::map<std::string, std::string> Snapshot(const std::vector<std::string>& folders,
                                                   const std::vector<std::string>& except = {}) {
  std::map<std::string, std::string> out;
  for (const std::string& f : folders) SnapshotInto(f, out, except);
  return out;
}

}  // namespace zel::test
