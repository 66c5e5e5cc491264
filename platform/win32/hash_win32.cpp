// SHA-256 through CryptoAPI's AES provider (Windows XP SP3 and later);
// where it is missing or lacks SHA-256 (Windows NT 4.0, XP before SP3), the
// program's own code.
#include "platform/win32/win.h"

#include <wincrypt.h>

#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/hash.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "platform/win32/files_win32.h"

namespace zel::hash {

namespace {

// CALG_SHA_256; the headers give it only from Windows Server 2003 on, but
// the AES provider of XP SP3 knows it, and elsewhere the hash is refused.
const ALG_ID kSha256 = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;

// The provider is acquired once per process: a delivery has thousands of
// files.
HCRYPTPROV Provider() {
  static HCRYPTPROV provider = [] {
    HCRYPTPROV p = 0;
    if (!::CryptAcquireContextA(&p, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return HCRYPTPROV(0);
    HCRYPTHASH h = 0;
    if (!::CryptCreateHash(p, kSha256, 0, 0, &h)) {
      ::CryptReleaseContext(p, 0);
      return HCRYPTPROV(0);
    }
    ::CryptDestroyHash(h);
    return p;
  }();
  return provider;
}

// One hash, from CryptoAPI or the own code.
class Hasher {
 public:
  Hasher() {
    if (HCRYPTPROV p = Provider())
      if (!::CryptCreateHash(p, kSha256, 0, 0, &hash_)) hash_ = 0;
  }
  ~Hasher() {
    if (hash_) ::CryptDestroyHash(hash_);
  }
  bool Update(const void* data, size_t size) {
    if (!hash_) {
      own_.Update(data, size);
      return true;
    }
    return ::CryptHashData(hash_, static_cast<const BYTE*>(data), static_cast<DWORD>(size), 0) != 0;
  }
  bool Digest(std::string& hex) {
    if (!hash_) {
      hex = own_.HexDigest();
      return true;
    }
    BYTE digest[32];
    DWORD length = sizeof digest;
    if (!::CryptGetHashParam(hash_, HP_HASHVAL, digest, &length, 0) || length != 32) return false;
    hex = HexOf(digest, 32);
    return true;
  }

 private:
  HCRYPTHASH hash_ = 0;
  Sha256 own_;
};

// What the copies of this process wrote, by upper-case path.
struct CopyDigest {
  uint64_t size;
  uint64_t modified;
  std::string sha256;
};
std::unordered_map<std::string, CopyDigest> g_copyDigests;

}  // namespace

void ForgetCopyDigests(const std::string& path) {
  if (g_copyDigests.empty()) return;
  if (path.empty()) g_copyDigests.clear();
  else g_copyDigests.erase(Upper(path));
}

}  // namespace zel::hash

namespace zel::files::win32 {

struct PieceHash::Impl {
  hash::Hasher hasher;
};
PieceHash::PieceHash() : impl_(new Impl) {}
PieceHash::~PieceHash() = default;
bool PieceHash::Update(const void* data, size_t size) { return impl_->hasher.Update(data, size); }
bool PieceHash::Digest(std::string& hex) { return impl_->hasher.Digest(hex); }

void RememberCopyDigest(const std::string& path, uint64_t size, uint64_t modified,
                        const std::string& sha256) {
  hash::g_copyDigests[Upper(path)] = {size, modified, sha256};
}

}  // namespace zel::files::win32

namespace zel::hash {

namespace {

// Hashes a file; expected is its size as listed, or UINT64_MAX: a short read
// that reaches it is the end, so a small file takes one read.
bool HashFile(const std::string& path, uint64_t expected, std::string& digest, uint64_t& size) {
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return win32::FailLast();
  Hasher hasher;
  // One buffer for the process: this build hashes one file at a time.
  static std::vector<char> buffer(256 * 1024);
  size = 0;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      win32::FailLast();
      ::CloseHandle(file);
      return false;
    }
    if (got == 0) break;
    if (!hasher.Update(buffer.data(), got)) {
      win32::FailLast();
      ::CloseHandle(file);
      return false;
    }
    size += got;
    if (got < buffer.size() && size >= expected) break;
  }
  ::CloseHandle(file);
  if (!hasher.Digest(digest)) return win32::FailLast();
  return true;
}

}  // namespace

bool FileSha256(const std::string& path, std::string& digest, uint64_t& size) {
  return HashFile(path, UINT64_MAX, digest, size);
}

namespace {

// The files of a tree, with the digest a copy left where the file still
// has the copy's size and time.
bool ListTree(const std::string& folder, const std::string& relative, std::vector<FileDigest>& files,
              std::vector<bool>& known) {
  std::vector<files::Entry> entries;
  if (!files::ListFolder(folder, entries)) return false;
  for (const files::Entry& e : entries) {
    const std::string rel = relative.empty() ? e.name : relative + "\\" + e.name;
    if (e.attributes & files::kDirectory) {
      if (!ListTree(folder + "\\" + e.name, rel, files, known)) return false;
      continue;
    }
    files.push_back({rel, "", e.size, 0});
    known.push_back(false);
    if (g_copyDigests.empty()) continue;
    auto it = g_copyDigests.find(Upper(folder + "\\" + e.name));
    if (it != g_copyDigests.end() && it->second.size == e.size && it->second.modified == e.modified) {
      files.back().sha256 = it->second.sha256;
      files.back().size = e.size;
      known.back() = true;
    }
  }
  return true;
}

}  // namespace

// One file after the other: the panels this build serves have one core, and
// a second reader on the same disk only adds seeks.
bool TreeSha256(const std::string& folder, std::vector<FileDigest>& files) {
  files.clear();
  std::string base = folder;
  if (base.size() > 1 && base.back() == '\\') base.pop_back();
  std::vector<bool> known;
  if (!ListTree(base, "", files, known)) return false;
  uint32_t first = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    FileDigest& f = files[i];
    if (known[i]) continue;
    // f.size is the listed size until the read gives the real one.
    if (!HashFile(base + "\\" + f.path, f.size, f.sha256, f.size)) {
      f.sha256.clear();
      f.size = 0;
      f.error = LastErrorCode();
      if (!first) first = f.error;
    }
  }
  return first ? win32::Fail(first) : true;
}

std::string Sha256Of(const void* data, size_t size) {
  Hasher hasher;
  std::string hex;
  if (!hasher.Update(data, size) || !hasher.Digest(hex)) return "";
  return hex;
}

std::string Sha256Source() { return Provider() ? "CryptoAPI" : "own code"; }

}  // namespace zel::hash
