// Importing a registry file into the world's registry as the simulated
// regedit does: one key with n values, and n keys with one value each. The
// "/n" variants run from 1,000 to 40,000 and fit the growth (linear).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/posix/regfile.h"

namespace {

std::string ManyValues(int n) {
  std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench]\r\n";
  for (int i = 0; i < n; ++i) text += "\"Value" + std::to_string(i) + "\"=\"x\"\r\n";
  return text;
}

std::string ManyKeys(int n) {
  std::string text = "REGEDIT4\r\n\r\n";
  for (int i = 0; i < n; ++i)
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Bench\\Key" + std::to_string(i) + "]\r\n\"v\"=dword:00000001\r\n";
  return text;
}

void ImportValues(benchmark::State& state) {
  const std::string text = ManyValues(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zel::regfile::Tree tree;
    benchmark::DoNotOptimize(zel::regfile::Apply(text, tree));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ImportValues)->RangeMultiplier(2)->Range(1000, 40000)->Complexity(benchmark::oN);

void ImportKeys(benchmark::State& state) {
  const std::string text = ManyKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    zel::regfile::Tree tree;
    benchmark::DoNotOptimize(zel::regfile::Apply(text, tree));
    benchmark::DoNotOptimize(zel::regfile::Serialize(tree));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ImportKeys)->RangeMultiplier(2)->Range(1000, 40000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
