// The hash of file contents that a delivery's manifest records: SHA-256,
// from the platform's own hash service where it has one (CryptoAPI on
// Windows 2000 and later), else from the program's own code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel::hash {

// SHA-256 of the file's content as 64 lower-case hexadecimal digits, and
// the number of bytes read. False when the file cannot be read.
bool FileSha256(const std::string& path, std::string& digest, uint64_t& size);
// One file of TreeSha256.
struct FileDigest {
  std::string path;    // relative to the folder, backslashes
  std::string sha256;  // "" when the file cannot be read
  uint64_t size = 0;
  uint32_t error = 0;  // why it cannot be read
};
// Every file below a folder, as its listings show them, with its digest: a
// delivery has thousands, so the tree is listed once and the files are read
// on every core the machine has. False when a folder cannot be listed, or
// when a file cannot be read: that file's entry has its error, and the
// first such error is the last error.
bool TreeSha256(const std::string& folder, std::vector<FileDigest>& files);
// The same for bytes in memory.
std::string Sha256Of(const void* data, size_t size);
// Which implementation answers ("CryptoAPI", "own code", "own code, SHA
// extensions"): the tests and the benchmark name it.
std::string Sha256Source();

}  // namespace zel::hash
