#include <benchmark/benchmark.h>

#include "packages/spa/spa.h"

namespace meridale {
namespace {

// One full run as a location model does it: the moment plus the day's
// transit, sunrise and sunset.
void BM_SpaCalculate(benchmark::State& state) {
  const SPAParams params({2024, 6, 21, 14, 30, 0}, 51.5074, -0.1278, 1.0);
  for (auto _ : state) {
    SPAIntermediate intermediate;
    benchmark::DoNotOptimize(spaCalculate(params, intermediate));
    benchmark::DoNotOptimize(intermediate);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpaCalculate);

}  // namespace
}  // namespace meridale
