// The hash of file contents that a delivery's manifest records: SHA-256,
// from the platform's own hash service where it has one (CryptoAPI on
// Windows 2000 and later), else from the program's own code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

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
// files::CopyEntry that hashes the bytes as they go by: the digest stays
// with the copy, and TreeSha256 takes it instead of reading the file again
// as long as the file is as the copy left it.
bool CopyEntryHashing(const files::Folder& from, const files::Entry& file, const files::Folder& to,
                      const std::string& name, const files::Entry* target,
                      const std::string& tempName, uint32_t& attributes);
// A change this process made to path ("" when anything may have changed):
// a digest that a copy left with it no longer holds (files::NoteChange
// calls it).
void ForgetCopyDigests(const std::string& path);
// The same for bytes in memory.
std::string Sha256Of(const void* data, size_t size);
// Which implementation answers ("CryptoAPI", "own code", "own code, SHA
// extensions"): the tests and the benchmark name it.
std::string Sha256Source();

}  // namespace zel::hash
