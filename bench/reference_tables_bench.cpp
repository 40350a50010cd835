// First build of the world reference tables (parse the compiled-in data into rows) and one
// offset search on the built table. Targets: all three tables under 50 ms, a search under 1 ms.
#include <benchmark/benchmark.h>

#include "packages/core/resources/abbr_groups_table.h"
#include "packages/core/resources/abbr_offset_search.h"
#include "packages/core/resources/abbreviations_table.h"
#include "packages/core/resources/countries_table.h"

namespace meridale {
namespace {

void BM_BuildAllTables(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(readCountries());
    benchmark::DoNotOptimize(readAbbreviationsTable());
    benchmark::DoNotOptimize(readAbbrGroups());
  }
}
BENCHMARK(BM_BuildAllTables)->Unit(benchmark::kMillisecond);

void BM_BuildCountries(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readCountries());
}
BENCHMARK(BM_BuildCountries)->Unit(benchmark::kMillisecond);

void BM_SearchWithOffset(benchmark::State& state) {
  abbrUtcOffsets();  // built once, as in the app
  for (auto _ : state) benchmark::DoNotOptimize(findRelatedAbbrUTCOffsets("IST+1:30"));
}
BENCHMARK(BM_SearchWithOffset)->Unit(benchmark::kMicrosecond);

void BM_SearchBareAbbreviation(benchmark::State& state) {
  abbrUtcOffsets();
  for (auto _ : state) benchmark::DoNotOptimize(findRelatedAbbrUTCOffsets("est"));
}
BENCHMARK(BM_SearchBareAbbreviation)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace meridale
