#include <benchmark/benchmark.h>

#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

// First load of the name set from the system tz database.
void BM_LoadNameSet(benchmark::State& state) {
  for (auto _ : state) {
    ZoneDatabase db = ZoneDatabase::fromFile();
    benchmark::DoNotOptimize(db.names().data());
  }
}
BENCHMARK(BM_LoadNameSet)->Unit(benchmark::kMillisecond);

// One instant -> wall-clock fields conversion in a named zone with daylight-saving time.
void BM_FieldsAtInNamedZone(benchmark::State& state) {
  const ZonePtr zone = ZoneDatabase::fromFile().zone("America/New_York");
  std::int64_t instant = 1'765'000'000'000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zone->fieldsAt(instant));
    instant += 60'000;
  }
}
BENCHMARK(BM_FieldsAtInNamedZone);

}  // namespace
}  // namespace meridale
