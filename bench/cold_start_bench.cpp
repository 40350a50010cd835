// Launch to first paint of the program on a prepared data folder (signed in, not a first run,
// 100 cached entities and their account): 20 launches offscreen and 20 under Xvfb, with the
// median and 95th percentile, and the median time of each start-up step the program reports.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "bench/prepared_home.h"

namespace {

using namespace meridale::prepared_home;

constexpr int kLaunches = 20;
constexpr int kEntities = 100;

// The prepared home folder, shared by both benchmarks.
PreparedHome& fixture() {
  static PreparedHome home(kEntities, "cold_start_bench");
  return home;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void runLaunches(benchmark::State& state, const QProcessEnvironment& env, const char* label) {
  PreparedHome& home = fixture();
  if (!home.error.isEmpty()) {
    state.SkipWithError(home.error.toStdString().c_str());
    return;
  }
  std::vector<double> wall, inProcess;
  std::map<std::string, std::vector<double>> steps;
  std::vector<std::string> order;
  for (auto _ : state) {
    const Launch launch = home.launch(env);
    if (launch.report.is_discarded() || launch.report.value("location", "") != "/home") {
      const std::string report = launch.report.is_discarded() ? "none" : launch.report.dump();
      state.SkipWithError(("no first paint of /home; report: " + report).c_str());
      return;
    }
    state.SetIterationTime(launch.wallMs / 1000);
    wall.push_back(launch.wallMs);
    inProcess.push_back(launch.report["firstPaintMs"].get<double>());
    for (const Json& step : launch.report["steps"]) {
      const std::string name = step["step"].get<std::string>();
      if (!steps.contains(name)) order.push_back(name);
      steps[name].push_back(step["tookMs"].get<double>());
    }
  }
  state.counters["median_ms"] = percentile(wall, 0.5);
  state.counters["p95_ms"] = percentile(wall, 0.95);
  state.counters["in_process_median_ms"] = percentile(inProcess, 0.5);
  std::printf("%s: median time of each start-up step, ms\n", label);
  for (const std::string& name : order)
    if (const double ms = percentile(steps[name], 0.5); ms >= 0.05)
      std::printf("  %-14s %7.2f\n", name.c_str(), ms);
}

void BM_ColdStartOffscreen(benchmark::State& state) {
  QProcessEnvironment env = fixture().environment;
  env.insert("QT_QPA_PLATFORM", "offscreen");
  runLaunches(state, env, "offscreen");
}
BENCHMARK(BM_ColdStartOffscreen)
    ->Iterations(kLaunches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartXvfb(benchmark::State& state) {
  PrivateXvfb xvfb;
  if (xvfb.display.isEmpty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  QProcessEnvironment env = fixture().environment;
  env.insert("DISPLAY", xvfb.display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  runLaunches(state, env, "Xvfb");
}
BENCHMARK(BM_ColdStartXvfb)->Iterations(kLaunches)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
