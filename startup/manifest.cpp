/*
 * Builds, writes and reads back the delivery manifest of a staging folder. HashStagedFiles hashes
 * the tree, drops the files the manifest leaves out and sorts the rest by upper-cased path.
 * WriteDeliveryManifest turns that list into text with FormatManifest and writes it into the
 * folder. ParseManifest reads such text back line by line, skipping empty lines and lines starting
 * with a semicolon, so the header written first is ignored.
 */
#include "startup/manifest.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/hash.h"
#include "platform/text.h"
#include "startup/settings.h"

namespace zel {

namespace {

const char kHeader[] = "; ZelName delivery manifest: SHA-256, size in bytes, path below the staging folder";

// Only lower-case digits pass, so a digest written in upper case makes its line unreadable.
bool IsHex64(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

bool OutsideManifest(const std::string& relativePath) {
  return EqualNoCase(relativePath, "hmi_inst.ini") || EqualNoCase(relativePath, kStagedOwnJobFile) ||
         EqualNoCase(relativePath, kManifestFile);
}

bool HashStagedFiles(const std::string& staging, std::vector<ManifestEntry>& files, bool& unreadable) {
  files.clear();
  unreadable = false;
  std::vector<hash::FileDigest> digests;
  bool ok = hash::TreeSha256(staging, digests);
  for (const hash::FileDigest& d : digests) {
    // An unreadable file still keeps its entry; only a failure with no unreadable file, such as a
    // folder that cannot be listed, empties the list.
    if (d.error) unreadable = true;
    if (!OutsideManifest(d.path)) files.push_back({d.path, d.size, d.sha256});
  }
  if (!ok && !unreadable) {
    files.clear();
    return false;
  }
  // In path order: the same delivery gives the same manifest on every file
  // system. Each path is put in upper case once, not at every comparison.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) keys.emplace_back(Upper(files[i].path), i);
  std::sort(keys.begin(), keys.end());
  std::vector<ManifestEntry> sorted;
  sorted.reserve(files.size());
  for (const auto& k : keys) sorted.push_back(std::move(files[k.second]));
  files.swap(sorted);
  // Still false when a file was unreadable, but the sorted list, with that entry in it, is handed
  // back.
  return ok;
}

bool WriteDeliveryManifest(const std::string& staging) {
  std::vector<ManifestEntry> entries;
  bool unreadable = false;
  // Any failure, an unreadable file included, means no manifest is written.
  if (!HashStagedFiles(staging, entries, unreadable)) return false;
  return files::WriteAll(staging + kManifestFile, FormatManifest(entries));
}

std::string FormatManifest(const std::vector<ManifestEntry>& entries) {
  std::string text = std::string(kHeader) + "\r\n";
  for (const ManifestEntry& e : entries)
    text += e.sha256 + " " + std::to_string(e.size) + " " + e.path + "\r\n";
  return text;
}

int ParseManifest(const std::string& text, std::vector<ManifestEntry>& entries) {
  entries.clear();
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    size_t a = line.find(' ');
    // a and b are the first two blanks: the digest comes before a, the size between them, and the
    // path is the rest, so it may hold blanks. For example, "<64 hex> 12 sub\a b.txt" gives size
    // 12 and path "sub\a b.txt".
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    // Rejects a line with only one blank, an empty size (two blanks together) or nothing after the
    // second blank.
    if (b == std::string::npos || b == a + 1 || b + 1 >= line.size()) return number;
    ManifestEntry e;
    e.sha256 = line.substr(0, a);
    std::string size = line.substr(a + 1, b - a - 1);
    e.path = line.substr(b + 1);
    // At most 19 digits, so the value stays below 2^64 and std::stoull cannot throw.
    if (!IsHex64(e.sha256) || size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos)
      return number;
    e.size = std::stoull(size);
    entries.push_back(e);
  }
  return 0;
}

}  // namespace zel
