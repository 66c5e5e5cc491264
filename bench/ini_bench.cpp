// The private-profile engine on a 10,000-key file: reading one key, writing
// one key, and merging a 500-entry fragment, entry by entry as 500 writes and
// as one batch. The "/keys" variants run from 1,000 to 100,000 keys and fit
// the growth (it must stay linear in the file size). Big fragments with an
// odd line check the same for the lines a fragment may hold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/profile_core.h"

namespace {

using zel::profile::core::Change;
using zel::profile::core::Source;
namespace core = zel::profile::core;

const int kKeysPerSection = 100;
const int kKeys = 10000;

std::string SectionName(int s) {
  char b[32];
  std::snprintf(b, sizeof b, "Section%04d", s);
  return b;
}

std::string KeyName(int k) {
  char b[32];
  std::snprintf(b, sizeof b, "Key%06d", k);
  return b;
}

// Sections of 100 keys each, a blank line after each section.
const std::string& BigFile(int keys = kKeys) {
  static std::map<int, std::string> files;
  std::string& f = files[keys];
  if (f.empty()) {
    for (int s = 0; s < keys / kKeysPerSection; ++s) {
      f += "[" + SectionName(s) + "]\r\n";
      for (int k = 0; k < kKeysPerSection; ++k)
        f += KeyName(s * kKeysPerSection + k) + "=Value " + std::to_string(k) + "\r\n";
      f += "\r\n";
    }
  }
  return f;
}

// 500 entries spread over the sections: half replace existing keys, half are
// new.
std::vector<Change> Fragment(int keys = kKeys) {
  const int sections = keys / kKeysPerSection;
  std::vector<Change> changes;
  for (int i = 0; i < 500; ++i) {
    int s = (i * 37) % sections;
    Change c;
    c.section = SectionName(s);
    int k = s * kKeysPerSection + (i % kKeysPerSection);
    c.key = i % 2 ? KeyName(k) : "New" + KeyName(k);
    c.value = "merged " + std::to_string(i);
    changes.push_back(c);
  }
  return changes;
}

int Keys(const benchmark::State& state) {
  return state.range(0) > 0 ? static_cast<int>(state.range(0)) : kKeys;
}

void ReadOneKey(benchmark::State& state) {
  const int keys = Keys(state);
  const std::string& file = BigFile(keys);
  // The last key of the last section: the whole file is scanned.
  const std::string section = SectionName(keys / kKeysPerSection - 1);
  const std::string key = KeyName(keys - 1);
  std::string out;
  for (auto _ : state) {
    uint32_t n = core::Read(Source::kBytes, file, section, key, "", 50000, out);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetComplexityN(keys);
}
BENCHMARK(ReadOneKey)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadOneKey)
    ->Name("ReadOneKey/keys")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// Replaces the value of a key in the middle of the file.
void WriteOneKey(benchmark::State& state) {
  const int keys = Keys(state);
  std::string file = BigFile(keys);
  const int middle = keys / kKeysPerSection / 2;
  const std::string section = SectionName(middle);
  const std::string key = KeyName(middle * kKeysPerSection + 50);
  int i = 0;
  for (auto _ : state) {
    bool changed = core::Edit(file, section, key, std::string(i++ % 2 ? "one" : "two"));
    benchmark::DoNotOptimize(changed);
  }
  state.SetComplexityN(keys);
}
BENCHMARK(WriteOneKey)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteOneKey)
    ->Name("WriteOneKey/keys")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// Adds a key to a section in the middle of the file.
void WriteOneNewKey(benchmark::State& state) {
  const std::string section = SectionName(kKeys / kKeysPerSection / 2);
  for (auto _ : state) {
    state.PauseTiming();
    std::string file = BigFile();
    state.ResumeTiming();
    bool changed = core::Edit(file, section, std::string("Brand new"), std::string("1"));
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(WriteOneNewKey)->Unit(benchmark::kMicrosecond);

void MergeFragmentEntryByEntry(benchmark::State& state) {
  const std::vector<Change> fragment = Fragment();
  for (auto _ : state) {
    state.PauseTiming();
    std::string file = BigFile();
    state.ResumeTiming();
    for (const Change& c : fragment) core::Edit(file, c.section, c.key, c.value);
    benchmark::DoNotOptimize(file.data());
  }
}
BENCHMARK(MergeFragmentEntryByEntry)->Unit(benchmark::kMillisecond);

void MergeFragmentAsBatch(benchmark::State& state) {
  const int keys = Keys(state);
  const std::vector<Change> fragment = Fragment(keys);
  for (auto _ : state) {
    state.PauseTiming();
    std::string file = BigFile(keys);
    state.ResumeTiming();
    core::EditAll(file, fragment);
    benchmark::DoNotOptimize(file.data());
  }
  state.SetComplexityN(keys);
}
BENCHMARK(MergeFragmentAsBatch)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeFragmentAsBatch)
    ->Name("MergeFragmentAsBatch/keys")
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A fragment of as many new keys as the file has, into one section, with
// one odd line among them: " [odd=1" (a key that begins with "[") or
// " [B]=k" (a key line that reads back as a section header). Both must stay
// linear in the size of the files.
void MergeBigFragmentWithOddLine(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  const bool header = state.range(1) != 0;
  std::string target = "[GLOBAL]\r\nFirst=1\r\n";
  std::vector<Change> fragment;
  for (int k = 0; k < keys; ++k) {
    if (k == keys / 2) fragment.push_back({"GLOBAL", header ? "[B]" : "[odd", header ? "k" : "1"});
    fragment.push_back({"GLOBAL", KeyName(k), "v" + std::to_string(k)});
  }
  for (auto _ : state) {
    std::string file = target;
    core::EditAll(file, fragment);
    benchmark::DoNotOptimize(file.data());
  }
  state.SetComplexityN(keys);
}
BENCHMARK(MergeBigFragmentWithOddLine)
    ->ArgNames({"keys", "header"})
    ->ArgsProduct({{5000, 10000, 20000, 40000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
