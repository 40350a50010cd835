// One read of the device zone: the legacy-name lookup alone, and a whole resolution from the
// /etc/localtime link with the C library's offset. No caching, so every call pays the file reads.
#include <benchmark/benchmark.h>

#include "packages/local_timezone/canonicalize.h"
#include "packages/local_timezone/linux_provider.h"

namespace meridale {
namespace {

void BM_CanonicalizeLegacyName(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(canonicalizeTimezoneId("Europe/Kiev"));
}
BENCHMARK(BM_CanonicalizeLegacyName);

void BM_CanonicalizeUnknownName(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(canonicalizeTimezoneId("Europe/Paris"));
}
BENCHMARK(BM_CanonicalizeUnknownName);

void BM_ResolveFromTzVariable(benchmark::State& state) {
  LinuxProvider::Sources sources;
  sources.tzVariable = [] { return std::optional<std::string>("Europe/Kiev"); };
  const LinuxProvider provider(sources);
  for (auto _ : state) benchmark::DoNotOptimize(provider.resolve());
}
BENCHMARK(BM_ResolveFromTzVariable);

void BM_ResolveFromSystem(benchmark::State& state) {
  LinuxProvider::Sources sources;
  sources.tzVariable = [] { return std::optional<std::string>(); };
  const LinuxProvider provider(sources);
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(provider.resolve());
    } catch (const std::exception&) {
      // A machine without a zone link still measures the reads.
    }
  }
}
BENCHMARK(BM_ResolveFromSystem);

void BM_SystemLocalOffset(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LinuxProvider::systemLocalOffset());
}
BENCHMARK(BM_SystemLocalOffset);

}  // namespace
}  // namespace meridale
