// Finding a name in a folder without regard to case. Reading the whole
// folder for every name that is not on disk in the given case makes filling
// a folder of n files cost n^2; so a few folders keep an index of their
// names while their change stamp (inode, mtime, ctime) stays as it was when
// the index was made. Changes this process makes go into the index
// (NameChange); any other change gives the folder a new stamp and the index
// is made again. The stamp shows every change only where the file system
// gives each change after a look at the stamp a new time (fine-grained
// timestamps, Linux 6.13 and later for ext4, xfs, btrfs, tmpfs); that is
// tried once per file system, and without it every search reads the folder.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/posix/internal.h"

namespace zel::posix {

namespace {

bool IsAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool Skipped(const char* n) {
  return std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 ||
         std::strncmp(n, kTempPrefix, std::strlen(kTempPrefix)) == 0;
}

// The key of a name: its lower-case ANSI form.
std::string Key(const std::string& utf8Name) { return Lower(Utf8ToAnsi(utf8Name)); }

int ScanFolder(const std::string& folder, const std::string& ansiName, std::string& utf8Name) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return -1;
  bool ascii = IsAscii(ansiName);
  int found = 0;
  while (struct dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    // An ASCII name can only match an entry of the same length in bytes.
    if (ascii) {
      if (std::strlen(n) != ansiName.size() || ::strncasecmp(n, ansiName.c_str(), ansiName.size()))
        continue;
    } else if (!EqualNoCase(Utf8ToAnsi(n), ansiName)) {
      continue;
    }
    if (Skipped(n)) continue;
    utf8Name = n;
    found = 1;
    break;
  }
  ::closedir(d);
  return found;
}

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {0, 0}, ctime = {0, 0};
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

bool StampOf(const std::string& folder, Stamp& s) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return true;
}

struct Index {
  std::string folder;
  Stamp stamp;
  // key -> the names on disk with that key (more than one only when names
  // differ in case only, which Windows does not allow but Linux does)
  std::unordered_map<std::string, std::vector<std::string>> names;
  uint64_t used = 0;
};

constexpr size_t kIndexes = 4;
std::vector<Index> g_indexes;
uint64_t g_clock = 0;
// The folder whose index the path being resolved has just checked: the
// change that follows needs no second look at its stamp.
std::string g_justChecked;

// Whether changes right after a look at a folder's stamp give it a new
// stamp, tried with a few changes in a temporary folder inside folder.
bool FineGrained(const std::string& folder, dev_t dev) {
  static std::map<dev_t, bool> known;
  auto it = known.find(dev);
  if (it != known.end()) return it->second;
  std::string probe = folder + "/" + kTempPrefix + "stamps." + std::to_string(::getpid());
  if (::mkdir(probe.c_str(), 0700) != 0) return known[dev] = false;
  bool fine = true;
  Stamp before, after;
  StampOf(probe, before);
  int made = 0;
  for (; made < 4 && fine; ++made) {
    std::string f = probe + "/" + std::to_string(made);
    int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    if (!StampOf(probe, after) || after == before) fine = false;
    before = after;
  }
  for (int i = 0; i < made; ++i) ::unlink((probe + "/" + std::to_string(i)).c_str());
  ::rmdir(probe.c_str());
  known[dev] = fine;
  return fine;
}

Index* FindIndex(const std::string& folder) {
  for (Index& i : g_indexes)
    if (i.folder == folder) return &i;
  return nullptr;
}

void DropIndex(const std::string& folder) {
  for (size_t i = 0; i < g_indexes.size(); ++i)
    if (g_indexes[i].folder == folder) {
      g_indexes.erase(g_indexes.begin() + static_cast<long>(i));
      return;
    }
}

// The index of folder, current, or nullptr when the folder cannot have one.
Index* CurrentIndex(const std::string& folder) {
  Stamp now;
  if (!StampOf(folder, now)) {
    DropIndex(folder);
    return nullptr;
  }
  Index* index = FindIndex(folder);
  if (index && index->stamp == now) {
    index->used = ++g_clock;
    return index;
  }
  if (!FineGrained(folder, now.dev)) return nullptr;
  // The stamp is taken before reading: a change while reading shows next time.
  if (!StampOf(folder, now)) return nullptr;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return nullptr;
  if (!index) {
    if (g_indexes.size() >= kIndexes) {
      size_t oldest = 0;
      for (size_t i = 1; i < g_indexes.size(); ++i)
        if (g_indexes[i].used < g_indexes[oldest].used) oldest = i;
      g_indexes.erase(g_indexes.begin() + static_cast<long>(oldest));
    }
    g_indexes.emplace_back();
    index = &g_indexes.back();
    index->folder = folder;
  }
  index->names.clear();
  while (struct dirent* e = ::readdir(d))
    if (!Skipped(e->d_name)) index->names[Key(e->d_name)].push_back(e->d_name);
  ::closedir(d);
  index->stamp = now;
  index->used = ++g_clock;
  return index;
}

std::string FolderOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace

void StartResolving() { g_justChecked.clear(); }

int FindNameNoCase(const std::string& folder, const std::string& ansiName, std::string& utf8Name) {
  Index* index = CurrentIndex(folder);
  if (!index) return ScanFolder(folder, ansiName, utf8Name);
  g_justChecked = folder;
  auto it = index->names.find(Lower(ansiName));
  if (it == index->names.end() || it->second.empty()) return 0;
  utf8Name = it->second.front();
  return 1;
}

NameChange::NameChange(const std::string& hostPath) : folder_(FolderOf(hostPath)) {
  name_ = hostPath.substr(hostPath.find_last_of('/') + 1);
  Index* index = FindIndex(folder_);
  Stamp now;
  current_ = index && (g_justChecked == folder_ || (StampOf(folder_, now) && index->stamp == now));
  g_justChecked.clear();
  if (index && !current_) DropIndex(folder_);
}

void NameChange::AlsoRemoved(const std::string& hostPath) {
  removed_ = hostPath.substr(hostPath.find_last_of('/') + 1);
}

namespace {
void Apply(Index& index, const std::string& name, bool added) {
  std::string key = Key(name);
  std::vector<std::string>& names = index.names[key];
  bool present = false;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) {
      present = true;
      if (!added) names.erase(names.begin() + static_cast<long>(i));
      break;
    }
  if (added && !present) names.push_back(name);
  if (names.empty()) index.names.erase(key);
}
}  // namespace

NameChange::~NameChange() {
  Index* index = FindIndex(folder_);
  if (!index) return;
  Stamp now;
  if (!current_ || done_ == 0 || !StampOf(folder_, now)) {
    DropIndex(folder_);
    return;
  }
  if (!removed_.empty() && removed_ != name_) Apply(*index, removed_, false);
  Apply(*index, name_, done_ > 0);
  index->stamp = now;
}

}  // namespace zel::posix
