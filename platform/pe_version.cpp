/*
 * Reads the FileVersion from a PE image's version resource. The path goes from the DOS header to
 * the PE header, then to the optional header's resource directory and the section table, then down
 * three levels of the resource tree to a data entry and its VS_VERSIONINFO block. Every read goes
 * through ByteSource::Read, which fails unless all the bytes are there, and any failed step makes
 * the result false. MemorySource serves bytes in memory and FileSource an open file.
 */
#include "platform/pe_version.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace zel::pe {

bool MemorySource::Read(uint64_t offset, void* buffer, size_t n) const {
  // Written as a comparison and a subtraction so that offset + n cannot overflow.
  if (offset > size_ || n > size_ - offset) return false;
  if (n) std::memcpy(buffer, data_ + offset, n);
  return true;
}

std::string FixedVersion::Text() const {
  return std::to_string(part[0]) + "." + std::to_string(part[1]) + "." + std::to_string(part[2]) +
         "." + std::to_string(part[3]);
}

namespace {

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
// A version resource is a tree of 16-bit lengths; anything larger is broken.
constexpr uint32_t kMaxVersionResource = 0x10000;
constexpr uint16_t kMaxSections = 96;  // the loader's own limit

// All PE fields are little-endian and are assembled byte by byte, whatever the host's byte order.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadU16(const ByteSource& s, uint64_t off, uint16_t& v) {
  uint8_t b[2];
  if (!s.Read(off, b, 2)) return false;
  v = U16(b);
  return true;
}
bool ReadU32(const ByteSource& s, uint64_t off, uint32_t& v) {
  uint8_t b[4];
  if (!s.Read(off, b, 4)) return false;
  v = U32(b);
  return true;
}

// Built from a 40-byte section header: the virtual size is at 8, the address at 12, the raw size
// at 16 and the raw offset at 20.
struct Section {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// File offset of an RVA through the section table.
bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint32_t length,
                 uint64_t& offset) {
  for (const Section& s : sections) {
    // An RVA belongs to a section if it lies within the larger of the two sizes, but it must lie
    // wholly within the raw data. With the section at 0x1000, rawSize 0x200 and rawOffset 0x400,
    // an RVA of 0x1010 with length 16 gives offset 0x410.
    uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (rva < s.virtualAddress || rva - s.virtualAddress >= span) continue;
    uint32_t delta = rva - s.virtualAddress;
    if (delta >= s.rawSize || length > s.rawSize - delta) return false;
    offset = static_cast<uint64_t>(s.rawOffset) + delta;
    return true;
  }
  return false;
}

// The first entry of a resource directory whose id matches (or any entry
// with wantId < 0). Returns its OffsetToData field.
bool FindEntry(const ByteSource& s, uint64_t dirOffset, long wantId, uint32_t& data) {
  // The named and id entry counts are at bytes 12 and 14 of the 16-byte directory header, and
  // 8-byte entries follow it.
  uint8_t head[16];
  if (!s.Read(dirOffset, head, sizeof head)) return false;
  uint32_t named = U16(head + 12);
  uint32_t ids = U16(head + 14);
  uint32_t count = named + ids;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t e[8];
    if (!s.Read(dirOffset + 16 + 8ull * i, e, sizeof e)) return false;
    uint32_t name = U32(e);
    // A named entry has its high bit set, so it never matches an id.
    if (wantId < 0 || (!(name & 0x80000000u) && name == static_cast<uint32_t>(wantId))) {
      data = U32(e + 4);
      return true;
    }
  }
  return false;
}

// The fixed file info inside a VS_VERSIONINFO block.
bool ParseVersionInfo(const uint8_t* p, size_t size, FixedVersion& version) {
  if (size < 6) return false;
  size_t length = U16(p);
  // A length field that is out of range is replaced by the size of the block.
  if (length < 6 || length > size) length = size;
  size_t valueLength = U16(p + 2);
  // The key "VS_VERSION_INFO" in UTF-16, NUL-terminated, then padding to 32 bits.
  size_t pos = 6;
  while (pos + 1 < length && U16(p + pos) != 0) pos += 2;
  pos += 2;
  pos = (pos + 3) & ~static_cast<size_t>(3);
  if (valueLength < 52) return false;  // no fixed file info
  // Fixed file info is 52 bytes, with the signature at 0 and FileVersionMS and LS at 8 and 12.
  if (pos + 52 <= length && U32(p + pos) == kFixedSignature) {
    uint32_t ms = U32(p + pos + 8), ls = U32(p + pos + 12);
    version.part[0] = static_cast<uint16_t>(ms >> 16);
    version.part[1] = static_cast<uint16_t>(ms & 0xFFFF);
    version.part[2] = static_cast<uint16_t>(ls >> 16);
    version.part[3] = static_cast<uint16_t>(ls & 0xFFFF);
    return true;
  }
  // Some resource compilers pad the key differently: look for the signature near it.
  for (size_t q = 6; q + 52 <= length && q < 128; q += 2) {
    if (U32(p + q) == kFixedSignature) {
      uint32_t ms = U32(p + q + 8), ls = U32(p + q + 12);
      version.part[0] = static_cast<uint16_t>(ms >> 16);
      version.part[1] = static_cast<uint16_t>(ms & 0xFFFF);
      version.part[2] = static_cast<uint16_t>(ls >> 16);
      version.part[3] = static_cast<uint16_t>(ls & 0xFFFF);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ReadFixedVersion(const ByteSource& s, FixedVersion& version) {
  uint16_t mz;
  // The image must start with "MZ", and the 32-bit value at 0x3C gives the offset of the PE
  // header.
  if (!ReadU16(s, 0, mz) || mz != 0x5A4D) return false;
  uint32_t peOffset;
  if (!ReadU32(s, 0x3C, peOffset)) return false;
  uint8_t coff[24];
  if (!s.Read(peOffset, coff, sizeof coff)) return false;
  if (U32(coff) != 0x00004550) return false;  // "PE\0\0"
  // The 24 bytes are the 4-byte signature and the 20-byte file header; the section count is at 2
  // and the optional header size at 16.
  uint16_t sectionCount = U16(coff + 4 + 2);
  uint16_t optionalSize = U16(coff + 4 + 16);
  uint64_t optional = static_cast<uint64_t>(peOffset) + 24;
  uint16_t magic;
  if (!ReadU16(s, optional, magic)) return false;
  uint32_t countField, dirField;
  // PE32 (0x10B) and PE32+ (0x20B) keep the directory count and the data directories at different
  // offsets.
  if (magic == 0x10B) {
    countField = 92;
    dirField = 96;
  } else if (magic == 0x20B) {
    countField = 108;
    dirField = 112;
  } else {
    return false;
  }
  uint32_t dirCount;
  if (!ReadU32(s, optional + countField, dirCount) || dirCount < 3) return false;
  if (dirField + 3u * 8 > optionalSize) return false;
  uint32_t resourceRva, resourceSize;
  // The resource directory is data directory 2, 16 bytes into the table.
  if (!ReadU32(s, optional + dirField + 16, resourceRva) ||
      !ReadU32(s, optional + dirField + 20, resourceSize) || resourceRva == 0)
    return false;

  if (sectionCount > kMaxSections) sectionCount = kMaxSections;
  std::vector<Section> sections;
  // The section table starts right after the optional header.
  uint64_t table = optional + optionalSize;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    uint8_t h[40];
    if (!s.Read(table + 40ull * i, h, sizeof h)) return false;
    sections.push_back({U32(h + 12), U32(h + 8), U32(h + 16), U32(h + 20)});
  }

  uint64_t root;
  if (!RvaToOffset(sections, resourceRva, 16, root)) return false;
  // Three levels: type (RT_VERSION), name (the first), language (the first).
  uint32_t data;
  // A set high bit marks a subdirectory, and offsets in the tree are relative to its root.
  if (!FindEntry(s, root, kRtVersion, data) || !(data & 0x80000000u)) return false;
  if (!FindEntry(s, root + (data & 0x7FFFFFFFu), -1, data)) return false;
  // A name-level entry that is already a leaf is used as it is; a language-level entry must be a
  // leaf.
  if (data & 0x80000000u) {
    if (!FindEntry(s, root + (data & 0x7FFFFFFFu), -1, data) || (data & 0x80000000u)) return false;
  }
  uint8_t entry[16];
  if (!s.Read(root + data, entry, sizeof entry)) return false;
  // A data entry holds the RVA and the size of the resource.
  uint32_t dataRva = U32(entry), dataSize = U32(entry + 4);
  if (dataSize > kMaxVersionResource) dataSize = kMaxVersionResource;
  if (dataSize < 6) return false;
  uint64_t dataOffset;
  if (!RvaToOffset(sections, dataRva, dataSize, dataOffset)) return false;
  std::vector<uint8_t> block(dataSize);
  if (!s.Read(dataOffset, block.data(), block.size())) return false;
  return ParseVersionInfo(block.data(), block.size(), version);
}

namespace {
class FileSource : public ByteSource {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {
    // If the end cannot be found, the size stays 0 and every read fails.
    if (std::fseek(f_, 0, SEEK_END) == 0) {
      long n = std::ftell(f_);
      if (n > 0) size_ = static_cast<uint64_t>(n);
    }
  }
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void* buffer, size_t n) const override {
    if (offset > size_ || n > size_ - offset) return false;
    // Each read seeks first, because reads come at offsets in any order.
    if (std::fseek(f_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, n, f_) == n;
  }

 private:
  std::FILE* f_;
  uint64_t size_ = 0;
};
}  // namespace

bool ReadFileVersion(const std::string& hostPath, FixedVersion& version, bool& opened) {
  std::FILE* f = std::fopen(hostPath.c_str(), "rb");
  // opened lets the caller tell a file that could not be opened from one without a version.
  opened = f != nullptr;
  if (!f) return false;
  FileSource source(f);
  bool ok = ReadFixedVersion(source, version);
  std::fclose(f);
  return ok;
}

}  // namespace zel::pe
