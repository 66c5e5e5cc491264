#include "platform/folder_lists.h"

#include <algorithm>

#include "platform/text.h"

namespace zel {

namespace {

bool MatchFrom(const std::string& p, size_t pi, const std::string& n, size_t ni) {
  // Iterative glob with one backtracking point for the last "*".
  size_t starP = std::string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni] || LowerAnsi(p[pi]) == LowerAnsi(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (starP != std::string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // What is left may be ".*" (or ".", "*."): names without an extension match it.
  if (pi < p.size() && p[pi] == '.') {
    size_t k = pi + 1;
    while (k < p.size() && p[k] == '*') ++k;
    if (k == p.size()) return true;
  }
  return pi == p.size();
}

void SortByName(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), LessNoCase());
}

}  // namespace

namespace {

// A pattern looked at once for all the names of a listing: a job's pattern
// meets every name of its folder, and the common forms are settled
// without the walk.
class Pattern {
 public:
  explicit Pattern(const std::string& p) : p_(p) {
    all_ = p == "*" || p == "*.*";
    // After the last "*", letters and dots up to a last letter: the name
    // must end with them.
    size_t star = p.find_last_of('*');
    if (!all_ && star != std::string::npos && star + 1 < p.size() && p.back() != '.' &&
        p.find('?', star) == std::string::npos) {
      tailAt_ = star + 1;
      tailSize_ = p.size() - tailAt_;
    }
  }
  bool Matches(const std::string& name) const {
    if (all_) return true;
    if (tailSize_) {
      if (name.size() < tailSize_) return false;
      const char* a = p_.data() + tailAt_;
      const char* b = name.data() + name.size() - tailSize_;
      for (size_t i = 0; i < tailSize_; ++i)
        if (a[i] != b[i] && LowerAnsi(a[i]) != LowerAnsi(b[i])) return false;
    }
    return MatchFrom(p_, 0, name, 0);
  }

 private:
  const std::string& p_;
  bool all_ = false;
  size_t tailAt_ = 0, tailSize_ = 0;
};

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern.empty()) return false;
  return Pattern(pattern).Matches(name);
}

std::vector<files::Entry> MatchingFiles(const std::vector<files::Entry>& entries,
                                        const std::string& pattern, bool includeHidden) {
  std::vector<files::Entry> files;
  if (pattern.empty()) return files;
  const Pattern p(pattern);
  for (const files::Entry& e : entries) {
    if (e.attributes & (files::kDirectory | files::kSystem)) continue;
    if ((e.attributes & files::kHidden) && !includeHidden) continue;
    if (p.Matches(e.name)) files.push_back(e);
  }
  auto less = [](const files::Entry& a, const files::Entry& b) {
    return LessNoCase()(a.name, b.name);
  };
  // A listing mostly comes in this order already.
  if (!std::is_sorted(files.begin(), files.end(), less))
    std::stable_sort(files.begin(), files.end(), less);
  return files;
}

std::vector<std::string> FolderPaths(const std::vector<files::Entry>& entries,
                                     const std::string& folder) {
  std::vector<std::string> names;
  // A linked folder is not walked into: a link to one of its own parents
  // would copy itself until the path grew too long.
  for (const files::Entry& e : entries)
    if ((e.attributes & files::kDirectory) &&
        !(e.attributes & (files::kHidden | files::kReparsePoint)))
      names.push_back(e.name);
  SortByName(names);
  std::string base = folder;
  if (!base.empty() && base.back() != '\\') base += '\\';
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back(base + n);
  return paths;
}

bool ListFiles(const std::string& folder, const std::string& pattern, bool includeHidden,
               std::vector<std::string>& names) {
  names.clear();
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return false;
  for (const files::Entry& e : MatchingFiles(entries, pattern, includeHidden))
    names.push_back(e.name);
  return true;
}

bool ListFolders(const std::string& folder, std::vector<std::string>& paths) {
  paths.clear();
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return false;
  paths = FolderPaths(entries, folder);
  return true;
}

bool HoldsAFile(const std::string& folder) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return false;
  for (const files::Entry& e : entries)
    if (!(e.attributes & files::kDirectory) || HoldsAFile(folder + "\\" + e.name)) return true;
  return false;
}

}  // namespace zel
