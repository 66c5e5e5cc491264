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

bool ListBelow(const std::string& folder, const std::string& relative, std::vector<ManifestEntry>& out) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return false;
  for (const files::Entry& e : entries) {
    const std::string rel = relative.empty() ? e.name : relative + "\\" + e.name;
    if (e.attributes & files::kDirectory) {
      if (!ListBelow(folder + "\\" + e.name, rel, out)) return false;
    } else if (!OutsideManifest(rel)) {
      out.push_back({rel, e.size, ""});
    }
  }
  return true;
}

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

bool ListStagedFiles(const std::string& staging, std::vector<ManifestEntry>& files) {
  files.clear();
  std::string folder = staging;
  if (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
  if (!ListBelow(folder, "", files)) return false;
  // In path order: the same delivery gives the same manifest on every file
  // system.
  std::sort(files.begin(), files.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return Upper(a.path) < Upper(b.path); });
  return true;
}

bool WriteDeliveryManifest(const std::string& staging) {
  std::vector<ManifestEntry> entries;
  if (!ListStagedFiles(staging, entries)) return false;
  std::vector<hash::FileDigest> digests(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) digests[i].path = entries[i].path;
  if (!hash::FilesSha256(staging, digests)) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].sha256 = digests[i].sha256;
    entries[i].size = digests[i].size;
  }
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
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos || b == a + 1 || b + 1 >= line.size()) return number;
    ManifestEntry e;
    e.sha256 = line.substr(0, a);
    std::string size = line.substr(a + 1, b - a - 1);
    e.path = line.substr(b + 1);
    if (!IsHex64(e.sha256) || size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos)
      return number;
    e.size = std::stoull(size);
    entries.push_back(e);
  }
  return 0;
}

}  // namespace zel
