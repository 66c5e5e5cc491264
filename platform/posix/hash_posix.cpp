// SHA-256 of world files: the program's own code (Linux has no hash service
// a program can count on).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/errors.h"
#include "platform/hash.h"
#include "platform/posix/internal.h"
#include "platform/sha256.h"
#include "platform/text.h"

namespace zel::hash {

namespace {

const size_t kBuffer = 256 * 1024;

// What the copies of this process wrote, by device and inode. A write,
// truncation, rename or attribute change moves the change time on, so a
// file that still shows the copy's times and size holds what was hashed.
struct CopyDigest {
  uint64_t size;
  int64_t modifiedSec, modifiedNsec, changedSec, changedNsec;
  std::string sha256;
};
struct FileKey {
  uint64_t device, inode;
  bool operator==(const FileKey& o) const { return device == o.device && inode == o.inode; }
};
struct FileKeyHash {
  size_t operator()(const FileKey& k) const { return std::hash<uint64_t>()(k.inode * 31 + k.device); }
};
std::unordered_map<FileKey, CopyDigest, FileKeyHash> g_copyDigests;

// The digest a copy left with this file, or nullptr.
const std::string* DigestOfCopy(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return nullptr;
  auto it = g_copyDigests.find({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
  if (it == g_copyDigests.end()) return nullptr;
  const CopyDigest& d = it->second;
  if (d.size != static_cast<uint64_t>(st.st_size) || d.modifiedSec != st.st_mtim.tv_sec ||
      d.modifiedNsec != st.st_mtim.tv_nsec || d.changedSec != st.st_ctim.tv_sec ||
      d.changedNsec != st.st_ctim.tv_nsec)
    return nullptr;
  return &d.sha256;
}

// Hashes an open regular file; errno on failure.
bool HashOpen(int fd, uint64_t expected, std::vector<char>& buffer, std::string& digest, uint64_t& size) {
  Sha256 sha;
  size = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    sha.Update(buffer.data(), static_cast<size_t>(n));
    size += static_cast<uint64_t>(n);
    // A short read that reaches the size the file had when opened is its
    // end: a delivery's small files then take one read each.
    if (static_cast<size_t>(n) < buffer.size() && size >= expected) break;
  }
  digest = sha.HexDigest();
  return true;
}

// Hashes one file by its host path; errno on failure. A FIFO, socket or
// device is refused (EACCES) instead of read: Windows files have no such
// kinds. A file its listing showed as a regular one is read without a
// stat: a short read of a regular file is its end.
bool HashHost(const std::string& host, bool regular, std::vector<char>& buffer, FileDigest& f, int& err) {
  err = 0;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st;
  bool ok = false;
  if (regular) {
    if (!(ok = HashOpen(fd, 0, buffer, f.sha256, f.size))) err = errno ? errno : EIO;
  } else if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = EACCES;
  else if (!(ok = HashOpen(fd, static_cast<uint64_t>(st.st_size), buffer, f.sha256, f.size))) err = errno ? errno : EIO;
  ::close(fd);
  return ok;
}

// Lists the tree as the world's listings show it (no temporary files of the
// layer, no link out of the world, none that leads nowhere): relative
// Windows paths in files, host paths in hosts ("" for a file whose digest
// a copy left), and whether the listing showed a regular file. errno on
// failure.
bool Walk(const std::string& host, const std::string& relative, std::vector<FileDigest>& files,
          std::vector<std::string>& hosts, std::vector<char>& regular) {
  DIR* d = ::opendir(host.c_str());
  if (!d) return false;
  std::vector<std::pair<std::string, std::string>> folders;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || n.rfind(posix::kTempPrefix, 0) == 0) continue;
    std::string path = host + "/" + n;
    bool dir = e->d_type == DT_DIR;
    struct stat st;
    const std::string* known = nullptr;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;
      if (e->d_type == DT_LNK && !posix::InsideWorld(path)) continue;
      dir = S_ISDIR(st.st_mode);
      if (!g_copyDigests.empty()) known = DigestOfCopy(st);
    } else if (!dir && !g_copyDigests.empty() && ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0) {
      known = DigestOfCopy(st);
    }
    std::string name = Utf8ToAnsi(n);
    std::string rel = relative.empty() ? name : relative + "\\" + name;
    if (dir) {
      folders.emplace_back(path, rel);
    } else if (known) {
      files.push_back({rel, *known, static_cast<uint64_t>(st.st_size), 0});
      hosts.emplace_back();
      regular.push_back(1);
    } else {
      files.push_back({rel, "", 0, 0});
      hosts.push_back(path);
      regular.push_back(e->d_type == DT_REG ||
                        ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && S_ISREG(st.st_mode)));
    }
  }
  ::closedir(d);
  for (const auto& f : folders)
    if (!Walk(f.first, f.second, files, hosts, regular)) return false;
  return true;
}

}  // namespace

}  // namespace zel::hash

namespace zel::posix {

void RememberCopyDigest(const struct stat& st, const std::string& sha256) {
  hash::g_copyDigests[{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}] = {
      static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
      st.st_ctim.tv_nsec, sha256};
}

}  // namespace zel::posix

namespace zel::hash {

bool FileSha256(const std::string& path, std::string& digest, uint64_t& size) {
  posix::Resolved r;
  if (!posix::ResolveOrFail(path, r)) return false;
  if (!r.exists) return posix::Fail(r.MissingError());
  if (r.isDir) return posix::Fail(zel::kErrAccessDenied);
  int fd = posix::OpenRegularForReading(r.host);
  if (fd < 0) return posix::FailErrno();
  struct stat st;
  uint64_t expected = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : UINT64_MAX;
  std::vector<char> buffer(kBuffer);
  bool ok = HashOpen(fd, expected, buffer, digest, size);
  int e = errno;
  ::close(fd);
  if (!ok) {
    errno = e;
    return posix::FailErrno();
  }
  return true;
}

bool TreeSha256(const std::string& folder, std::vector<FileDigest>& files) {
  files.clear();
  posix::Resolved r;
  if (!posix::ResolveOrFail(folder, r)) return false;
  if (!r.exists) return posix::Fail(zel::kErrPathNotFound);
  if (!r.isDir) return posix::Fail(zel::kErrDirectory);
  std::vector<std::string> hosts;
  std::vector<char> regular;
  if (!Walk(r.host, "", files, hosts, regular)) return posix::FailErrno();
  // The workers touch no program state: the last error is one for the
  // process.
  std::vector<int> errors(files.size(), 0);
  std::atomic<size_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(kBuffer);
    for (size_t i = next++; i < files.size(); i = next++)
      if (!hosts[i].empty() && !HashHost(hosts[i], regular[i], buffer, files[i], errors[i]))
        files[i].sha256.clear();
  };
  size_t toRead = static_cast<size_t>(std::count_if(hosts.begin(), hosts.end(),
                                                    [](const std::string& h) { return !h.empty(); }));
  unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (unsigned k = 1; k < cores && k < toRead; ++k) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();
  uint32_t first = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!errors[i]) continue;
    files[i].error = posix::ErrnoToWindows(errors[i]);
    if (!first) first = files[i].error;
  }
  return first ? posix::Fail(first) : true;
}

// A copy's digest is checked against the file's change time instead.
void ForgetCopyDigests(const std::string&) {}

std::string Sha256Of(const void* data, size_t size) {
  Sha256 sha;
  sha.Update(data, size);
  return sha.HexDigest();
}

std::string Sha256Source() { return Sha256::Accelerated() ? "own code, SHA extensions" : "own code"; }

}  // namespace zel::hash
