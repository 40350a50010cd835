// The clocks of 50 cards format their time every second: one integer and one time per card,
// with the formatters already built.
#include <benchmark/benchmark.h>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_number_format.h"
#include "packages/zones/fixed_offset_zone.h"

namespace {

using namespace meridale;
using namespace std::chrono_literals;

const char* const kTags[] = {"en", "hi", "ar"};

void BM_IntegerWarm(benchmark::State& state) {
  const AppNumberFormat format(kTags[state.range(0)],
                               nativeFor(QString::fromLatin1(kTags[state.range(0)])));
  std::int64_t value = 1234;
  for (auto _ : state) benchmark::DoNotOptimize(format.integer(value++ % 100000));
  state.SetLabel(kTags[state.range(0)]);
}
BENCHMARK(BM_IntegerWarm)->DenseRange(0, 2);

void BM_TimeWarm(benchmark::State& state) {
  const AppDateFormat format(kTags[state.range(0)], false,
                             nativeFor(QString::fromLatin1(kTags[state.range(0)])));
  const FixedOffsetZone zone("+05:45", ZonePeriod{5h + 45min, false, "+0545"});
  ZonedTime at = zone.at(1'609'880'700'000);
  for (auto _ : state) {
    at.instantMs += 1000;
    benchmark::DoNotOptimize(format.time(at));
  }
  state.SetLabel(kTags[state.range(0)]);
}
BENCHMARK(BM_TimeWarm)->DenseRange(0, 2);

// Cards in many zones: the cached formatter changes its offset on every call.
void BM_TimeAcrossZones(benchmark::State& state) {
  const AppDateFormat format("en", true, NumberingSystem::latin);
  std::vector<ZonedTime> times;
  for (int card = 0; card < 50; ++card) {
    const FixedOffsetZone zone("z", ZonePeriod{std::chrono::minutes(card * 30 - 720), false, "z"});
    times.push_back(zone.at(1'609'880'700'000));
  }
  std::size_t next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(format.time(times[next++ % times.size()]));
}
BENCHMARK(BM_TimeAcrossZones);

}  // namespace
