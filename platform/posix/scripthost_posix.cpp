// The script-host file services over the world's files.
#include <ftw.h>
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

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  int rc = (type == FTW_DP) ? ::rmdir(path) : ::unlink(path);
  return rc == 0 ? 0 : errno;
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
  int rc = ::nftw(r.host.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS);
  if (rc != 0) {
    if (rc > 0) errno = rc;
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
