// The file version of a PE image (exe, dll, ocx; 32 and 64 bit), read from
// its VS_VERSIONINFO resource without loading the image. Every read is
// bounds-checked, so truncated or garbage files only yield "no version".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zel::pe {

// Random access to the bytes of an image.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly n bytes at offset; false when they are not all there.
  virtual bool Read(uint64_t offset, void* buffer, size_t n) const = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, void* buffer, size_t n) const override;

 private:
  const uint8_t* data_;
  size_t size_;
};

struct FixedVersion {
  uint16_t part[4] = {0, 0, 0, 0};  // major, minor, build, revision
  std::string Text() const;         // "6.2.15.0"
};

// The FileVersion of the fixed file info. False when the image is not a PE
// file or has no readable version resource with a fixed file info.
bool ReadFixedVersion(const ByteSource& image, FixedVersion& version);

// The same for a file of the host's file system; false also when the file
// cannot be opened (opened is then false).
bool ReadFileVersion(const std::string& hostPath, FixedVersion& version, bool& opened);

}  // namespace zel::pe
