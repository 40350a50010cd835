// Launch to first paint of the program on a prepared data folder (signed in, not a first run,
// 100 cached entities, or MERIDALE_BENCH_ENTITIES, and their account): 20 launches offscreen
// and 20 under Xvfb, 10 of each at 1,000 and 5,000 entities, with the median and 95th
// percentile, the median of each part of the way to the first paint, and the median time of
// each start-up step the program reports. The same launches of an empty Qt Widgets window
// (bench/peer/empty_window) give the yardstick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "bench/bench_entities.h"
#include "bench/prepared_home.h"

namespace {

using namespace meridale::prepared_home;

constexpr int kLaunches = 20;
constexpr int kLongListLaunches = 10;

// The prepared home folder of each entity count, shared by the benchmarks of that count.
PreparedHome& fixture(int count = meridale::bench::entityCount(100)) {
  static std::map<int, std::unique_ptr<PreparedHome>> homes;
  auto& home = homes[count];
  if (!home) home = std::make_unique<PreparedHome>(count, "cold_start_bench");
  return *home;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

const char* const kParts[] = {"process start to main (exec, libraries)",
                              "Qt application",
                              "window and start-up objects",
                              "services (to the router)",
                              "first page build (router, root view)",
                              "first paint (home body, layout, paint)",
                              "report to the bench (event loop, pipe)"};

// Where the time of one launch went, from the process's start to the bench reading its report;
// the parts add up to the launch's measured time.
std::map<std::string, double> breakdown(const Launch& launch) {
  const Json& report = launch.report;
  std::map<std::string, double> parts;
  if (!report.contains("originNs") || !report["mainMs"].is_number()) return parts;
  const double originMs = (report["originNs"].get<double>() - double(launch.startedNs)) / 1e6;
  const double mainMs = report["mainMs"].get<double>();
  const double applicationMs = report["applicationMs"].get<double>();
  double routerMs = -1, mountedMs = -1;
  for (const Json& step : report["steps"]) {
    const std::string name = step["step"].get<std::string>();
    if (name == "startApp.9") routerMs = step["startMs"].get<double>();
    if (name == "startApp.13")
      mountedMs = step["startMs"].get<double>() + step["tookMs"].get<double>();
  }
  if (routerMs < 0 || mountedMs < 0) return parts;
  parts[kParts[0]] = originMs + mainMs;
  parts[kParts[1]] = applicationMs - mainMs;
  parts[kParts[2]] = -applicationMs;
  parts[kParts[3]] = routerMs;
  parts[kParts[4]] = mountedMs - routerMs;
  parts[kParts[5]] = report["firstPaintMs"].get<double>() - mountedMs;
  parts[kParts[6]] = launch.wallMs - originMs - report["firstPaintMs"].get<double>();
  return parts;
}

void runLaunches(benchmark::State& state, const QProcessEnvironment& env, const char* label,
                 PreparedHome& home = fixture()) {
  if (!home.error.isEmpty()) {
    state.SkipWithError(home.error.toStdString().c_str());
    return;
  }
  std::vector<double> wall, inProcess;
  std::map<std::string, std::vector<double>> steps, parts;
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
    for (const auto& [part, ms] : breakdown(launch)) parts[part].push_back(ms);
  }
  state.counters["median_ms"] = percentile(wall, 0.5);
  state.counters["p95_ms"] = percentile(wall, 0.95);
  state.counters["in_process_median_ms"] = percentile(inProcess, 0.5);
  std::printf("%s: median time of each part of the way to the first paint, ms\n", label);
  for (const char* part : kParts)
    if (parts.contains(part)) std::printf("  %-44s %7.2f\n", part, percentile(parts[part], 0.5));
  std::printf("%s: median time of each start-up step, ms\n", label);
  for (const std::string& name : order)
    if (const double ms = percentile(steps[name], 0.5); ms >= 0.05)
      std::printf("  %-14s %7.2f\n", name.c_str(), ms);
}

// `run` with the prepared environment on a private X server and session bus.
template <typename Run>
void onXvfb(benchmark::State& state, Run run, PreparedHome& home = fixture()) {
  PrivateXvfb xvfb;
  if (xvfb.display.isEmpty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const PrivateSessionBus bus;
  run(onDesktop(home.environment, xvfb, bus));
}

QProcessEnvironment offscreen(PreparedHome& home = fixture()) {
  QProcessEnvironment env = home.environment;
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

void BM_ColdStartOffscreen(benchmark::State& state) {
  runLaunches(state, offscreen(), "offscreen");
}
BENCHMARK(BM_ColdStartOffscreen)
    ->Iterations(kLaunches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartXvfb(benchmark::State& state) {
  onXvfb(state, [&](const QProcessEnvironment& env) { runLaunches(state, env, "Xvfb"); });
}
BENCHMARK(BM_ColdStartXvfb)->Iterations(kLaunches)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same launches on a long list (the argument is the entity count): the time before the
// first frame should not grow with it.
void BM_ColdStartLongListOffscreen(benchmark::State& state) {
  PreparedHome& home = fixture(int(state.range(0)));
  runLaunches(state, offscreen(home), "offscreen", home);
}
BENCHMARK(BM_ColdStartLongListOffscreen)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(kLongListLaunches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ColdStartLongListXvfb(benchmark::State& state) {
  PreparedHome& home = fixture(int(state.range(0)));
  onXvfb(
      state, [&](const QProcessEnvironment& env) { runLaunches(state, env, "Xvfb", home); }, home);
}
BENCHMARK(BM_ColdStartLongListXvfb)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(kLongListLaunches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The empty window's launches in the same environment, for the floor a Qt Widgets program pays.
void runEmptyWindowLaunches(benchmark::State& state, const QProcessEnvironment& env) {
  const QString peer = QCoreApplication::applicationDirPath() + "/peer/empty_window";
  std::vector<double> wall;
  for (auto _ : state) {
    const Launch launch = launchProgram(peer, env);
    if (launch.report.is_discarded()) {
      state.SkipWithError(("no first paint from " + peer).toStdString().c_str());
      return;
    }
    state.SetIterationTime(launch.wallMs / 1000);
    wall.push_back(launch.wallMs);
  }
  state.counters["median_ms"] = percentile(wall, 0.5);
  state.counters["p95_ms"] = percentile(wall, 0.95);
}

void BM_EmptyQtWindowOffscreen(benchmark::State& state) {
  runEmptyWindowLaunches(state, offscreen());
}
BENCHMARK(BM_EmptyQtWindowOffscreen)
    ->Iterations(kLaunches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_EmptyQtWindowXvfb(benchmark::State& state) {
  onXvfb(state, [&](const QProcessEnvironment& env) { runEmptyWindowLaunches(state, env); });
}
BENCHMARK(BM_EmptyQtWindowXvfb)
    ->Iterations(kLaunches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
