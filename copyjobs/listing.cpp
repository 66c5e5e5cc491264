#include "copyjobs/listing.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace zel {

namespace listings {

namespace {

// A folder's entries, and where each name is (upper case) once the run
// changes them itself.
struct Listing {
  std::vector<files::Entry> entries;
  // The last job that names the folder; kept to the end when none does.
  size_t lastJob = SIZE_MAX;
  std::unordered_multimap<std::string, size_t> byKey;
  bool indexed = false;

  // The entry of name: the name as written, else the first in any case.
  files::Entry* Find(const std::string& name) {
    if (!indexed) {
      for (size_t i = 0; i < entries.size(); ++i) byKey.emplace(Upper(entries[i].name), i);
      indexed = true;
    }
    auto range = byKey.equal_range(Upper(name));
    files::Entry* anyCase = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
      files::Entry& e = entries[it->second];
      if (e.name == name) return &e;
      if (!anyCase || &e < anyCase) anyCase = &e;
    }
    return anyCase;
  }
  void Add(const files::Entry& e) {
    entries.push_back(e);
    byKey.emplace(Upper(e.name), entries.size() - 1);
  }
  void Remove(files::Entry* e) {
    size_t i = static_cast<size_t>(e - entries.data()), last = entries.size() - 1;
    Unindex(i);
    if (i != last) {
      Unindex(last);
      entries[i] = std::move(entries[last]);
      byKey.emplace(Upper(entries[i].name), i);
    }
    entries.pop_back();
  }

 private:
  void Unindex(size_t i) {
    auto range = byKey.equal_range(Upper(entries[i].name));
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == i) {
        byKey.erase(it);
        return;
      }
  }
};

// Listings by folder id; the paths they were opened by, for changes.
std::map<std::string, Listing> g_listings;
std::map<std::string, std::string> g_idOfPath;
// The folder of a change the run itself is making: its listing is patched.
std::string g_ownChange;
// The last queued job that names a folder, by path key.
std::unordered_map<std::string, size_t> g_lastJobOfPath;

// The key of a folder path: upper case, without a trailing backslash; ""
// for a path that depends on the current folder.
std::string PathKey(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  bool absolute = (path.size() >= 2 && path[1] == ':' && path.size() > 2) ||
                  (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') &&
                   (path[1] == '\\' || path[1] == '/'));
  return absolute ? Upper(path) : "";
}

// The hook runs inside the change's own call: it leaves the last error alone.
bool FolderIdKeepingError(const std::string& folder, std::string& id) {
  uint32_t code = LastErrorCode();
  bool ok = files::FolderId(folder, id);
  SetLastErrorCode(code);
  return ok;
}

void OnChange(const std::string& path) {
  if (g_listings.empty()) return;
  std::string changed = path;
  while (!changed.empty() && (changed.back() == '\\' || changed.back() == '/')) changed.pop_back();
  size_t slash = changed.find_last_of("\\/");
  std::string key = slash == std::string::npos ? "" : PathKey(changed.substr(0, slash + 1));
  if (key.empty()) {
    Clear();
    return;
  }
  auto known = g_idOfPath.find(key);
  std::string id;
  if (known != g_idOfPath.end()) {
    id = known->second;
  } else if (!FolderIdKeepingError(changed.substr(0, slash + 1), id)) {
    // Its folder is gone or cannot be looked at: nothing kept is trusted.
    Clear();
    return;
  }
  if (id != g_ownChange) g_listings.erase(id);
}

}  // namespace

const std::vector<files::Entry>* Of(const files::Folder& folder) {
  static const bool hooked = (files::SetChangeHook(&OnChange), true);
  (void)hooked;
  std::string key = PathKey(folder.Path());
  if (!key.empty()) g_idOfPath[key] = folder.Id();
  auto named = key.empty() ? g_lastJobOfPath.end() : g_lastJobOfPath.find(key);
  auto it = g_listings.find(folder.Id());
  if (it == g_listings.end()) {
    std::vector<files::Entry> entries;
    if (!folder.List(entries)) return nullptr;
    it = g_listings.emplace(folder.Id(), Listing()).first;
    it->second.entries = std::move(entries);
    if (named != g_lastJobOfPath.end()) it->second.lastJob = named->second;
  } else if (named != g_lastJobOfPath.end() && it->second.lastJob != SIZE_MAX) {
    // The same folder by another path.
    it->second.lastJob = std::max(it->second.lastJob, named->second);
  } else if (named == g_lastJobOfPath.end()) {
    it->second.lastJob = SIZE_MAX;
  }
  return &it->second.entries;
}

void UsedByJob(const std::string& path, size_t job) {
  std::string key = PathKey(path);
  if (key.empty()) return;
  size_t& last = g_lastJobOfPath[key];
  last = std::max(last, job);
  // Queued after the folder was listed: the listing stays for this job too.
  auto id = g_idOfPath.find(key);
  if (id == g_idOfPath.end()) return;
  auto it = g_listings.find(id->second);
  if (it != g_listings.end() && it->second.lastJob != SIZE_MAX)
    it->second.lastJob = std::max(it->second.lastJob, job);
}

void JobDone(size_t job) {
  for (auto it = g_listings.begin(); it != g_listings.end();)
    it = it->second.lastJob <= job ? g_listings.erase(it) : std::next(it);
}

void Reset() {
  Clear();
  g_lastJobOfPath.clear();
}

const std::vector<files::Entry>* Open(const std::string& path, files::Folder& folder) {
  if (!folder.Open(path)) return nullptr;
  return Of(folder);
}

void Clear() {
  g_listings.clear();
  g_idOfPath.clear();
}

OwnChange::OwnChange(const files::Folder& folder) : id_(folder.Id()) { g_ownChange = id_; }

OwnChange::~OwnChange() { g_ownChange.clear(); }

void OwnChange::Copied(const std::string& name, const files::Entry& source, uint32_t attributes) {
  auto it = g_listings.find(id_);
  if (it == g_listings.end()) return;
  files::Entry copy = source;
  copy.attributes = attributes;
  if (files::Entry* old = it->second.Find(name)) {
    copy.name = old->name;
    *old = copy;
  } else {
    copy.name = name;
    it->second.Add(copy);
  }
}

void OwnChange::Deleted(const std::string& name) {
  auto it = g_listings.find(id_);
  if (it == g_listings.end()) return;
  files::Entry* e = it->second.Find(name);
  if (e && e->name == name) it->second.Remove(e);
}

}  // namespace listings

}  // namespace zel
