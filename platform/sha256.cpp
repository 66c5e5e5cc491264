/*
 * Computes SHA-256 by buffering input into 64-byte blocks and passing them to one of two block
 * functions that update the same eight-word state: a portable one, and on x86 with a GCC-style
 * compiler one built on the SHA extensions. Update keeps at most 63 pending bytes. HexDigest adds
 * its padding through Update, so afterwards the state is final and the object is not reset.
 */
#include "platform/sha256.h"

#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// Defined only where cpuid.h and the SHA intrinsics exist; everywhere else only the portable path
// is compiled.
#define ZEL_SHA_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace zel {

namespace {

// One constant per round. The accelerated path loads four at a time, so they must stay contiguous
// and in round order.
const uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Hashes count whole blocks. Each block's sixteen words are read big-endian and widened to a
// 64-word schedule.
void PortableBlocks(uint32_t* state, const uint8_t* data, size_t count) {
  for (; count > 0; --count, data += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(data[4 * i]) << 24 | uint32_t(data[4 * i + 1]) << 16 |
             uint32_t(data[4 * i + 2]) << 8 | uint32_t(data[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
      uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adding rather than assigning chains each block to the ones before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#ifdef ZEL_SHA_X86
// ShaNiBlocks is compiled for SHA, SSE4.1 and SSSE3, so all three must be reported. Leaf 7 is
// queried only if the processor has it.
bool CpuHasSha() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool sse41 = (c >> 19) & 1, ssse3 = (c >> 9) & 1;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return sse41 && ssse3 && ((b >> 29) & 1);
}

// The block function of the SHA extensions (the sequence Intel publishes
// for them: two rounds per sha256rnds2, the message schedule by sha256msg1
// and sha256msg2).
__attribute__((target("sha,sse4.1,ssse3"))) void ShaNiBlocks(uint32_t* state, const uint8_t* data,
                                                              size_t count) {
  // Reverses the bytes within each 32-bit lane, turning big-endian message words into integers.
  const __m128i kShuffle = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  tmp = _mm_shuffle_epi32(tmp, 0xB1);        // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);  // EFGH
  // sha256rnds2 takes the state as the pairs ABEF and CDGH, so the A..H words are regrouped here
  // and restored after the loop.
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH

  for (; count > 0; --count, data += 64) {
    const __m128i abef = state0, cdgh = state1;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i)
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), kShuffle);
    // Pass r does four rounds on schedule group r, kept in slot r & 3 of a ring of four. Moving
    // the sum's upper half down feeds the second sha256rnds2.
    for (int r = 0; r < 16; ++r) {
      __m128i& m = msg[r & 3];
      __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kK[4 * r]));
      __m128i sum = _mm_add_epi32(m, k);
      state1 = _mm_sha256rnds2_epu32(state1, state0, sum);
      // The schedule of the words four rounds ahead.
      if (r >= 3 && r < 15) {
        // Builds group r + 1 in the slot of group r - 3. It runs only for r from 3 to 14 because
        // groups 0 to 3 are the block itself and no group follows 15.
        __m128i& next = msg[(r + 1) & 3];
        __m128i t = _mm_alignr_epi8(m, msg[(r + 3) & 3], 4);
        next = _mm_add_epi32(next, t);
        next = _mm_sha256msg2_epu32(next, m);
      }
      sum = _mm_shuffle_epi32(sum, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, sum);
      // Starts group r + 3 from group r - 1 (in that slot) and group r. At r = 12 it reaches group
      // 15, the last one needed.
      if (r >= 1 && r < 13) msg[(r + 3) & 3] = _mm_sha256msg1_epu32(msg[(r + 3) & 3], m);
    }
    state0 = _mm_add_epi32(state0, abef);
    state1 = _mm_add_epi32(state1, cdgh);
  }

  tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);    // ABEF
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}
#endif

}  // namespace

// The cpuid check runs once per process, and C++11 makes initializing the static thread-safe.
bool Sha256::Accelerated() {
#ifdef ZEL_SHA_X86
  static const bool has = CpuHasSha();
  return has;
#else
  return false;
#endif
}

// fast_ is fixed at construction, so every block of one digest goes through the same function.
Sha256::Sha256(bool portableOnly) : fast_(!portableOnly && Accelerated()) {
  static const uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(state_, kInit, sizeof state_);
}

void Sha256::Blocks(const uint8_t* data, size_t count) {
#ifdef ZEL_SHA_X86
  if (fast_) {
    ShaNiBlocks(state_, data, count);
    return;
  }
#endif
  PortableBlocks(state_, data, count);
}

// A partial buffer is topped up and flushed first. Whole blocks are then hashed straight from the
// caller's memory, and the remaining 0 to 63 bytes are kept.
void Sha256::Update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (buffered_ > 0) {
    size_t take = 64 - buffered_ < size ? 64 - buffered_ : size;
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
    if (buffered_ < 64) return;
    Blocks(buffer_, 1);
    buffered_ = 0;
  }
  if (size >= 64) {
    Blocks(p, size / 64);
    p += size / 64 * 64;
    size %= 64;
  }
  std::memcpy(buffer_, p, size);
  buffered_ = size;
}

std::string Sha256::HexDigest() {
  // Read before padding because Update counts the padding too. With 60 bytes buffered: after 0x80
  // there are 61, so 120 - 61 = 59 zeros end that block and leave 56. The 8-byte big-endian bit
  // count then completes the last block. With 3 bytes buffered, 52 zeros reach 56 directly.
  const uint64_t bits = length_ * 8;
  const uint8_t pad = 0x80;
  Update(&pad, 1);
  const uint8_t zero[64] = {};
  Update(zero, (buffered_ <= 56 ? 56 : 120) - buffered_);
  uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  Update(tail, 8);
  uint8_t digest[32];
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
  return HexOf(digest, sizeof digest);
}

// High nibble first, so size bytes give 2 * size characters.
std::string HexOf(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace zel
