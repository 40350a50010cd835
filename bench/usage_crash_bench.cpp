// One usage event recorded (read, write, notify) against the real preferences file, and one
// crash report written with a full breadcrumb trail, both in a temporary folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/services/usage/events_recorder.h"
#include "platform/crash_reporting/embedded_crash_reporting.h"

namespace {

using namespace meridale;

// A core application without widgets is enough here. It is created once, kept until the process
// ends, and reused by later calls.
void ensureApplication() {
  static int argc = 1;
  static char name[] = "usage_crash_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

void BM_RecordEvent(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  auto store = std::make_shared<PreferencesStore>(dir.filePath("preferences.json"));
  // Twenty unrelated keys go in first, so that the recorder works on a file that already holds
  // other data.
  for (int i = 0; i < 20; ++i) store->setValue(QString("other_key_%1").arg(i), QString("value"));
  EventsRecorder* recorder = QCoro::waitFor(EventsRecorder::init(store));
  int heard = 0;
  // The listener gives the notify step something to call. It holds a reference to the counter,
  // which therefore has to outlive the recording loop.
  recorder->addListener([&] { ++heard; });
  for (auto _ : state) {
    // Waits for the whole task, so one iteration covers an event from start to end.
    const bool saved = QCoro::waitFor(recorder->recordEvent("event_slider_slid"));
    benchmark::DoNotOptimize(saved);
  }
  benchmark::DoNotOptimize(heard);
  // The recorder is reached through static calls, so it is reset here, while its folder still
  // exists; the next run then starts with its own store.
  QCoro::waitFor(EventsRecorder::reset());
}
BENCHMARK(BM_RecordEvent)->Unit(benchmark::kMicrosecond);

void BM_WriteCrashReport(benchmark::State& state) {
  ensureApplication();
  QTemporaryDir dir;
  EmbeddedCrashReporting service({.folder = dir.path()});
  service.start({.release = "meridale@1.0.0+1", .distribution = "1", .environment = "firebase"});
  // Fills the trail to its limit before timing starts, with stamps one millisecond apart:
  // breadcrumb 3 gets 1700000000003.
  for (int i = 0; i < EmbeddedCrashReporting::kMaxBreadcrumbs; ++i)
    service.addBreadcrumb({.message = "breadcrumb " + std::to_string(i),
                           .category = "vell_logger",
                           .level = CrashLevel::warning,
                           .timestampMs = 1'700'000'000'000 + i});
  // Captured once outside the loop, so the figure covers writing the report and not walking the
  // stack.
  const StackTrace trace = StackTrace::current();
  for (auto _ : state) {
    const std::string id = service.captureException(
        {.type = "std::runtime_error", .value = "boom", .stackTrace = trace},
        {.contexts = {{"vell_logger", {{"reason", "boom"}}}}});
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_WriteCrashReport)->Unit(benchmark::kMicrosecond);

}  // namespace
