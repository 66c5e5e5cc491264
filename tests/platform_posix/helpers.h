// Small helpers of the posix platform tests.
#pragma once
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/posix/world.h"

namespace zel::test {

// Returns the host string as ToHostPath left it, whether or not the call succeeded.
inline std::string HostOf(const std::string& windowsPath) {
  std::string host;
  world::ToHostPath(windowsPath, host);
  return host;
}

// Reads in binary, 4096 bytes at a time; a file that cannot be opened gives an empty string, the
// same as an empty file.
inline std::string ReadHost(const std::string& host) {
  std::string data;
  if (std::FILE* f = std::fopen(host.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
  }
  return data;
}

// Truncates an existing file; if the file cannot be opened, nothing happens and nothing is
// reported.
inline void WriteHost(const std::string& host, const std::string& data) {
  if (std::FILE* f = std::fopen(host.c_str(), "wb")) {
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
}

// Copies a host file, keeping it executable.
inline void CopyHost(const std::string& from, const std::string& to) {
  WriteHost(to, ReadHost(from));
  ::chmod(to.c_str(), 0755);
}

// Reads a log from the log subfolder of the world folder; a missing log reads as empty.
inline std::string WorldLog(const std::string& name) {
  return ReadHost(world::Folder() + "/log/" + name);
}

}  // namespace zel::test
