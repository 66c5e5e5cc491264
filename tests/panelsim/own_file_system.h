// A small file system of its own (tmpfs) below a world's folder, for the
// faults of a full disk and of a read-only target (Linux, as root).
#pragma once
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace zel::test {

// A small file system of its own below a world's folder, filled with what
// the folder held; unmounted (and the folder given back) at the end.
class OwnFileSystem {
 public:
  OwnFileSystem(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
    std::filesystem::path saved = folder_.string() + ".saved";
    std::filesystem::rename(folder_, saved);
    std::filesystem::create_directories(folder_);
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      why_ = std::strerror(errno);
      std::filesystem::remove(folder_);
      std::filesystem::rename(saved, folder_);
      return;
    }
    mounted_ = true;
    std::filesystem::copy(saved, folder_, std::filesystem::copy_options::recursive);
    std::filesystem::remove_all(saved);
  }
  ~OwnFileSystem() {
    if (!mounted_) return;
    std::filesystem::path copy = folder_.string() + ".saved";
    std::filesystem::copy(folder_, copy, std::filesystem::copy_options::recursive);
    ::umount2(folder_.c_str(), MNT_DETACH);
    std::filesystem::remove_all(folder_);
    std::filesystem::rename(copy, folder_);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  bool MakeReadOnly() {
    return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace zel::test
