// Internals of the Win32 file layer that the tests reach directly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zel::files::win32 {

// The long form of a path found component by component with FindFirstFileA,
// for systems without GetLongPathNameA (NT 4.0).
bool LongPathNameByFind(const std::string& path, std::string& longPath);
// The short (8.3) form of an existing path (GetShortPathNameA), for tests
// that give the program a short name.
bool ShortPathName(const std::string& path, std::string& shortPath);

// Tests: a folder link at link onto target: a link made on the host under
// Wine, a directory symbolic link on Windows.
bool MakeFolderLinkForTests(const std::string& link, const std::string& target);
// Tests: removes such a link (not what it leads to).
bool RemoveFolderLinkForTests(const std::string& link);
// SHA-256 in pieces, from CryptoAPI or the own code (hash_win32.cpp).
class PieceHash {
 public:
  PieceHash();
  ~PieceHash();
  PieceHash(const PieceHash&) = delete;
  PieceHash& operator=(const PieceHash&) = delete;
  bool Update(const void* data, size_t size);
  bool Digest(std::string& hex);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Keeps the digest of what a copy wrote to path, with the file's size and
// last-modified time: the tree hash takes it until this process changes
// the file (files::NoteChange) or the file's size or time differ.
void RememberCopyDigest(const std::string& path, uint64_t size, uint64_t modified,
                        const std::string& sha256);

}  // namespace zel::files::win32
