// Every file below a folder with its content, through the platform layer
// (both builds): what a refusal must leave as it was.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace zel::test {

// What a snapshot holds: the files' contents; with FoldersAndMarks also
// every folder (as "<PATH>\\" with "") and " <read-only>" after the content
// of each read-only file.
enum class SnapshotDetail { Contents, FoldersAndMarks };

// Files by upper-case path; paths in `except` are left out (the log).
inline void SnapshotInto(const std::string& folder, std::map<std::string, std::string>& out,
                         const std::vector<std::string>& except = {},
                         SnapshotDetail detail = SnapshotDetail::Contents) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return;
  const bool whole = detail == SnapshotDetail::FoldersAndMarks;
  for (const files::Entry& e : entries) {
    std::string path = folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + e.name;
    if (e.attributes & files::kDirectory) {
      if (whole) out[Upper(path) + "\\"] = "";
      SnapshotInto(path, out, except, detail);
      continue;
    }
    bool skip = false;
    for (const std::string& x : except) skip = skip || EqualNoCase(x, path);
    if (skip) continue;
    std::string data;
    files::ReadAll(path, data);
    if (whole && (e.attributes & files::kReadOnly)) data += " <read-only>";
    out[Upper(path)] = data;
  }
}

inline std::map<std::string, std::string> Snapshot(const std::vector<std::string>& folders,
                                                   const std::vector<std::string>& except = {},
                                                   SnapshotDetail detail = SnapshotDetail::Contents) {
  std::map<std::string, std::string> out;
  for (const std::string& f : folders) SnapshotInto(f, out, except, detail);
  return out;
}

}  // namespace zel::test
