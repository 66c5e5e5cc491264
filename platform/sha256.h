// SHA-256 in the program's own code, for the platforms whose own hash
// service lacks it (Windows NT 4.0, Linux). On x86 processors with the SHA
// extensions the block function uses them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zel {

class Sha256 {
 public:
  // portableOnly: the plain block function even where the processor has
  // the SHA extensions (tests compare the two).
  explicit Sha256(bool portableOnly = false);
  void Update(const void* data, size_t size);
  // The digest as 64 lower-case hexadecimal digits; the object is spent.
  std::string HexDigest();
  // Whether this processor's SHA extensions do the blocks.
  static bool Accelerated();

 private:
  void Blocks(const uint8_t* data, size_t count);
  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;
  bool fast_;
};

// Lower-case hexadecimal digits of bytes.
std::string HexOf(const uint8_t* bytes, size_t size);

}  // namespace zel
