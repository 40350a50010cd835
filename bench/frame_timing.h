#pragma once

// Frame times of the benchmarks that measure one frame an iteration, on manual time.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace meridale::bench {

// The value at fraction `p` of `values`, by rank from below.
inline double percentileOf(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Runs `frame` as this iteration of `state`: its time is the iteration's and is kept in
// `frameMs`.
template <class Frame>
void timeFrame(benchmark::State& state, std::vector<double>& frameMs, Frame frame) {
  QElapsedTimer timer;
  timer.start();
  frame();
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  state.SetIterationTime(ms / 1000);
  frameMs.push_back(ms);
}

// The counters p50_ms and p95_ms of `frameMs`.
inline void reportFramePercentiles(benchmark::State& state, const std::vector<double>& frameMs) {
  state.counters["p50_ms"] = percentileOf(frameMs, 0.5);
  state.counters["p95_ms"] = percentileOf(frameMs, 0.95);
}

}  // namespace meridale::bench
