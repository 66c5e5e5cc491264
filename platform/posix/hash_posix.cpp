// SHA-256 of world files: the program's own code (Linux has no hash service
// a program can count on).
#include <unistd.h>

#include <vector>

#include "platform/errors.h"
#include "platform/hash.h"
#include "platform/posix/internal.h"
#include "platform/sha256.h"

namespace zel::hash {

bool FileSha256(const std::string& path, std::string& digest, uint64_t& size) {
  posix::Resolved r;
  if (!posix::ResolveOrFail(path, r)) return false;
  if (!r.exists) return posix::Fail(r.MissingError());
  if (r.isDir) return posix::Fail(zel::kErrAccessDenied);
  int fd = posix::OpenRegularForReading(r.host);
  if (fd < 0) return posix::FailErrno();
  Sha256 sha;
  std::vector<char> buffer(256 * 1024);
  size = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      bool ok = posix::FailErrno();
      ::close(fd);
      return ok;
    }
    if (n == 0) break;
    sha.Update(buffer.data(), static_cast<size_t>(n));
    size += static_cast<uint64_t>(n);
  }
  ::close(fd);
  digest = sha.HexDigest();
  return true;
}

std::string Sha256Of(const void* data, size_t size) {
  Sha256 sha;
  sha.Update(data, size);
  return sha.HexDigest();
}

std::string Sha256Source() { return Sha256::Accelerated() ? "own code, SHA extensions" : "own code"; }

}  // namespace zel::hash
