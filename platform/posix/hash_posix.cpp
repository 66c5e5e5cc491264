// SHA-256 of world files: the program's own code (Linux has no hash service
// a program can count on).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/hash.h"
#include "platform/posix/internal.h"
#include "platform/sha256.h"

namespace zel::hash {

namespace {

const size_t kBuffer = 256 * 1024;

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

// Whether a relative path can be opened below the folder's host path as it
// stands: names as listed, no step up. Others take the full lookup.
bool Direct(const std::string& relative) {
  if (relative.empty() || relative[0] == '\\') return false;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('\\', start);
    if (end == std::string::npos) end = relative.size();
    std::string name = relative.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return false;
    start = end + 1;
  }
  return relative.find('/') == std::string::npos;
}

// Hashes one file by its host path without following a link; errno 0 with
// a false result means "take the full lookup" (a link, another kind of
// file, a name the host spells otherwise).
bool HashHost(const std::string& host, std::vector<char>& buffer, FileDigest& f, int& err) {
  err = 0;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    ok = HashOpen(fd, static_cast<uint64_t>(st.st_size), buffer, f.sha256, f.size);
    if (!ok) err = errno ? errno : EIO;
  }
  ::close(fd);
  return ok;
}

}  // namespace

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

bool FilesSha256(const std::string& folder, std::vector<FileDigest>& files) {
  // A folder that cannot be looked up leaves every file to the full lookup,
  // which gives each its error.
  posix::Resolved r;
  uint32_t error = 0;
  const bool found = posix::Resolve(folder, r, error) && r.exists && r.isDir;
  const std::string base = r.host + "/";
  // The workers touch no program state (the last error is one for the
  // process): what they cannot do alone is left to this thread.
  std::vector<char> retry(files.size(), 0);
  std::atomic<size_t> next{0};
  auto work = [&] {
    std::vector<char> buffer(kBuffer);
    for (size_t i = next++; i < files.size(); i = next++) {
      FileDigest& f = files[i];
      f.sha256.clear();
      f.size = 0;
      f.error = 0;
      int err = 0;
      if (!found || !Direct(f.path)) {
        retry[i] = 1;
        continue;
      }
      std::string host = base + f.path;
      std::replace(host.begin() + static_cast<long>(base.size()), host.end(), '\\', '/');
      if (!HashHost(host, buffer, f, err)) {
        f.sha256.clear();
        if (err) f.error = posix::ErrnoToWindows(err);
        else retry[i] = 1;
      }
    }
  };
  unsigned cores = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (unsigned k = 1; k < cores && k < files.size(); ++k) workers.emplace_back(work);
  work();
  for (std::thread& t : workers) t.join();

  const std::string prefix = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
  uint32_t first = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    FileDigest& f = files[i];
    if (retry[i] && !FileSha256(prefix + f.path, f.sha256, f.size)) {
      f.sha256.clear();
      f.error = LastErrorCode();
    }
    if (f.error && !first) first = f.error;
  }
  if (first) return posix::Fail(first);
  return true;
}

std::string Sha256Of(const void* data, size_t size) {
  Sha256 sha;
  sha.Update(data, size);
  return sha.HexDigest();
}

std::string Sha256Source() { return Sha256::Accelerated() ? "own code, SHA extensions" : "own code"; }

}  // namespace zel::hash
