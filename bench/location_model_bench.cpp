#include <benchmark/benchmark.h>

#include "packages/core/timezone_model.h"
#include "packages/spa/spa.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

// The reference: one run of the algorithm on its own.
void BM_SpaCalculateOnce(benchmark::State& state) {
  const SPAParams params({2026, 6, 25}, 48.85, 2.35, 2.0);
  for (auto _ : state) {
    SPAIntermediate intermediate;
    benchmark::DoNotOptimize(spaCalculate(params, intermediate));
  }
}
BENCHMARK(BM_SpaCalculateOnce);

// A model with coordinates: zone resolution plus one run, which should dominate.
void BM_ModelWithCoordinates(benchmark::State& state) {
  ZoneDatabase::load();
  for (auto _ : state) {
    TimezoneModel model("Europe/Paris", 48.85, 2.35);
    benchmark::DoNotOptimize(model.sunrise());
  }
}
BENCHMARK(BM_ModelWithCoordinates);

// A model without coordinates skips the computation entirely.
void BM_ModelWithoutCoordinates(benchmark::State& state) {
  ZoneDatabase::load();
  for (auto _ : state) {
    TimezoneModel model("Europe/Paris");
    benchmark::DoNotOptimize(model.sunrise());
  }
}
BENCHMARK(BM_ModelWithoutCoordinates);

// Reading the derived values costs no further run.
void BM_ReadDerivedValues(benchmark::State& state) {
  ZoneDatabase::load();
  const TimezoneModel model("Europe/Paris", 48.85, 2.35);
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.isPolarDay());
    benchmark::DoNotOptimize(model.solarMidnightHour());
  }
}
BENCHMARK(BM_ReadDerivedValues);

// What a model adds to the run: resolving its zone and finding the date and noon offset.
void BM_ZoneWorkOfAModel(benchmark::State& state) {
  ZoneDatabase::load();
  for (auto _ : state) {
    const ZonePtr zone = ZoneDatabase::current().zone("Europe/Paris");
    const CivilTime today = zone->fieldsAt(1'782'388'800'000);
    benchmark::DoNotOptimize(
        zone->periodAt(zone->instantOf({today.year, today.month, today.day, 12})));
  }
}
BENCHMARK(BM_ZoneWorkOfAModel);

}  // namespace
}  // namespace meridale
