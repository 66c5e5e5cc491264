// Fuzz target for the private-profile engine. The input is a few bytes that
// pick writes from small name pools, then the file itself. Every read must
// stay inside its buffer rules, a written plain value must read back, and the
// batched edit must give the same bytes as editing one change at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/profile_core.h"

namespace {

using zel::profile::core::Change;
using zel::profile::core::Source;
using zel::profile::core::Text;
namespace core = zel::profile::core;

// The first entries of each pool are plain: no blanks, quotes, "[" or "=".
const char* const kSections[] = {"Main", "main", "Net",    "x",    " Main ", "",
                                 "a]b",  "[b]",  "s\r\nt", "\xC4", "Main\t"};
const size_t kPlainSections = 4;
const char* const kKeys[] = {"Typ", "TYP", "k",   "Key2",   " k",  "",
                             ";c",  "[k]", "a=b", "k\r\nl", "\xE4"};
const size_t kPlainKeys = 4;
const char* const kValues[] = {"1",     "SYSTEM_Q6", "",         "-1",  " ",
                               "\"q\"", "'",         "l1\r\nl2", "[x]", "a=b"};
const size_t kPlainValues = 4;
const uint32_t kSizes[] = {1, 2, 3, 5, 16, 255, 50000};

template <size_t N>
const char* Pick(const char* const (&pool)[N], uint8_t b) {
  return pool[b % N];
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// The buffer rules of one read.
void CheckRead(const std::string& bytes, const Text& section, const Text& key, uint32_t size) {
  std::string out;
  uint32_t n = core::Read(Source::kBytes, bytes, section, key, "def", size, out);
  if (size == 0) {
    Check(n == 0 && out.empty());
    return;
  }
  Check(n <= size - 1);
  bool list = !section || (!key && !out.empty() && out.size() > n);
  if (!list) {
    Check(out.size() == n);
    return;
  }
  // A list: the counted characters, then its NUL terminators, all inside
  // the buffer.
  Check(out.size() >= static_cast<size_t>(n) + 1 && out.size() <= size);
  Check(out[n] == '\0');
  if (n > 0 && size >= 2) Check(n <= size - 2);
}

// Lists at every size, values at a small and a large one.
void ReadEverything(const std::string& bytes) {
  for (uint32_t size : kSizes) {
    CheckRead(bytes, std::nullopt, std::nullopt, size);
    for (const char* s : kSections) CheckRead(bytes, std::string(s), std::nullopt, size);
  }
  for (const char* s : kSections)
    for (const char* k : kKeys)
      for (uint32_t size : {3u, 50000u}) CheckRead(bytes, std::string(s), std::string(k), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t count = data[0] % 16;
  size_t header = 1 + 3 * count;
  if (size < header) return 0;
  std::string file(reinterpret_cast<const char*>(data + header), size - header);

  ReadEverything(file);

  std::vector<Change> changes;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* c = data + 1 + 3 * i;
    Change change;
    change.section = Pick(kSections, c[0]);
    int kind = c[1] % 8;  // 0: delete the section, 1: delete the key, else set
    if (kind > 0) change.key = Pick(kKeys, static_cast<uint8_t>(c[1] / 8));
    if (kind > 1) change.value = Pick(kValues, c[2]);
    changes.push_back(change);
  }

  std::string one = file;
  for (const Change& c : changes) {
    core::Edit(one, c.section, c.key, c.value);
    // A plain value written under plain names reads back as it is.
    size_t s = 0, k = 0, v = 0;
    while (s < kPlainSections && c.section != kSections[s]) ++s;
    while (c.key && k < kPlainKeys && *c.key != kKeys[k]) ++k;
    while (c.value && v < kPlainValues && *c.value != kValues[v]) ++v;
    if (c.key && c.value && s < kPlainSections && k < kPlainKeys && v < kPlainValues) {
      std::string out;
      core::Read(Source::kBytes, one, c.section, c.key, "<none>", 1000, out);
      Check(out == *c.value);
    }
  }
  std::string all = file;
  core::EditAll(all, changes);
  Check(all == one);

  if (!changes.empty()) ReadEverything(one);
  return 0;
}
