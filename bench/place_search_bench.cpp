// Place search as the user types: per keystroke, the immediate local results plus the embedded
// name search (limit 20) over the full place table. Target: p95 at most 10 ms per keystroke,
// reported as the counters p95_ms and max_ms. Also the nearest 100 places to a point.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

#include "app/ui/location_selector/local_location_search.h"
#include "packages/zones/zone_database.h"
#include "platform/place_search/place_database.h"

namespace meridale {
namespace {

std::vector<QString> keystrokes() {
  std::vector<QString> typed;
  for (const QString word : {"paris", "new york", "winston-salem", "san"})
    for (qsizetype length = 1; length <= word.size(); ++length) typed.push_back(word.left(length));
  return typed;
}

void BM_KeystrokeSearch(benchmark::State& state) {
  ZoneDatabase::load();
  const PlaceDatabase places;
  const auto typed = keystrokes();
  computeImmediateResults("warm");  // the tables are built once, before the first keystroke
  std::vector<double> times;
  for (auto _ : state) {
    for (const QString& text : typed) {
      QElapsedTimer clock;
      clock.start();
      benchmark::DoNotOptimize(computeImmediateResults(text));
      benchmark::DoNotOptimize(places.searchByName(text.toStdString(), 20, false));
      times.push_back(clock.nsecsElapsed() / 1e6);
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["p95_ms"] = times[static_cast<std::size_t>(0.95 * (times.size() - 1))];
  state.counters["max_ms"] = times.back();
  state.counters["keystrokes"] = static_cast<double>(typed.size());
}
BENCHMARK(BM_KeystrokeSearch)->Unit(benchmark::kMillisecond);

void BM_NameSearchOnly(benchmark::State& state) {
  const PlaceDatabase places;
  const std::string text = state.range(0) == 1 ? "s" : "par";
  for (auto _ : state) benchmark::DoNotOptimize(places.searchByName(text, 20, false));
}
BENCHMARK(BM_NameSearchOnly)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ImmediateResultsOnly(benchmark::State& state) {
  ZoneDatabase::load();
  computeImmediateResults("warm");
  for (auto _ : state) benchmark::DoNotOptimize(computeImmediateResults("new york"));
}
BENCHMARK(BM_ImmediateResultsOnly)->Unit(benchmark::kMillisecond);

void BM_Nearest100(benchmark::State& state) {
  const PlaceDatabase places;
  places.searchByCoordinates(0, 0, 1, false);  // the points are read on first use
  for (auto _ : state)
    benchmark::DoNotOptimize(places.searchByCoordinates(48.8566, 2.3522, 100, false));
}
BENCHMARK(BM_Nearest100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meridale
