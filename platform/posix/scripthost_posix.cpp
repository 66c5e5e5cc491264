// The script-host file services over the world's files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/pe_version.h"
#include "platform/posix/internal.h"
#include "platform/scripthost.h"
#include "platform/system.h"

namespace zel::script {

using namespace zel::posix;

namespace {

// Removes the tree below an open folder (closes it), links not followed:
// the listing's entry types tell folders from the rest, so a file costs one
// unlink and no stat. errno of the first failure.
int RemoveBelow(int fd) {
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int e = errno;
    ::close(fd);
    return e;
  }
  int rc = 0;
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    bool dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        rc = errno;
        break;
      }
      dir = S_ISDIR(st.st_mode);
    }
    if (dir) {
      int sub = ::openat(::dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 || (rc = RemoveBelow(sub)) != 0) {
        if (sub < 0) rc = errno;
        break;
      }
    }
    if (::unlinkat(::dirfd(d), n, dir ? AT_REMOVEDIR : 0) != 0) {
      rc = errno;
      break;
    }
    errno = 0;
  }
  if (rc == 0 && errno != 0) rc = errno;
  ::closedir(d);
  return rc;
}

}  // namespace

bool GetFileVersion(const std::string& path, std::string& version) {
  Resolved r;
  if (!ResolveOrFail(path, r)) return false;
  if (!r.exists || r.isDir) return Fail(r.isDir ? kErrFileNotFound : r.MissingError());
  pe::FixedVersion fixed;
  bool opened = false;
  if (pe::ReadFileVersion(r.host, fixed, opened)) {
    version = fixed.Text();
    return true;
  }
  if (!opened) return FailErrno();
  version.clear();  // a file without a version resource
  return true;
}

bool DeleteFolderForce(const std::string& path) {
  Resolved r;
  if (!ResolveOrFail(path, r)) return false;
  if (!r.exists || !r.isDir) return Fail(kErrPathNotFound);
  if (r.isRoot) return Fail(kErrAccessDenied);
  files::NoteChange("");
  // Read-only files go too; the attributes are ours, the host does not hold them back.
  int fd = ::open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int rc = 0;
  if (fd < 0 && errno == ELOOP) {
    // The folder is a link: the link goes, not what it leads to.
    if (::unlink(r.host.c_str()) != 0) rc = errno;
  } else {
    rc = fd < 0 ? errno : RemoveBelow(fd);
    if (rc == 0 && ::rmdir(r.host.c_str()) != 0) rc = errno;
  }
  if (rc != 0) {
    errno = rc;
    return FailErrno();
  }
  return true;
}

bool GetLastModifiedText(const std::string& path, std::string& text) {
  Resolved r;
  if (!ResolveOrFail(path, r)) return false;
  if (!r.exists || r.isDir) return Fail(r.isDir ? kErrFileNotFound : r.MissingError());
  struct stat st;
  if (::stat(r.host.c_str(), &st) != 0) return FailErrno();
  text = FormatLocalTime(static_cast<int64_t>(st.st_mtim.tv_sec));
  return true;
}

std::string ExpandEnvironmentStrings(const std::string& text) {
  return sys::ExpandEnvironment(text);
}

}  // namespace zel::script
