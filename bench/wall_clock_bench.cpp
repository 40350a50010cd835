// Wake-ups of the shared wall clocks on virtual time: one simulated hour per iteration.
// The counters are per simulated hour; the measured time is what one hour of ticks costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock.h"

namespace {

using meridale::AppLifecycleState;
using meridale::WallClock;
using meridale::WallClockMode;
using meridale::test::VirtualTime;

constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kStartMs = 1'797'336'017'250;  // an arbitrary moment, off every boundary

struct Views {
  std::vector<std::pair<WallClock*, WallClock::ListenerId>> listeners;
  long long calls = 0;

  void follow(WallClockMode mode, int count) {
    auto& clock = WallClock::of(mode);
    for (int i = 0; i < count; ++i)
      listeners.emplace_back(&clock, clock.addListener([this] { ++calls; }));
  }
  ~Views() {
    for (auto& [clock, id] : listeners) clock->removeListener(id);
  }
};

void report(benchmark::State& state, const VirtualTime& time, long long calls) {
  const auto perHour = [&](double total) {
    return benchmark::Counter(total, benchmark::Counter::kAvgIterations);
  };
  state.counters["timer_wakes_per_hour"] = perHour(time.counts().timerWakes);
  state.counters["frame_wakes_per_hour"] = perHour(time.counts().frameWakes);
  state.counters["listener_calls_per_hour"] = perHour(double(calls));
}

// 500 views on one minute clock.
void BM_MinuteClockWith500Listeners(benchmark::State& state) {
  VirtualTime time(kStartMs);
  WallClock::setEnvironment(time.environment());
  {
    Views views;
    views.follow(WallClockMode::minute, 500);
    for (auto _ : state) time.advanceBy(kHourMs);
    report(state, time, views.calls);
  }
}
BENCHMARK(BM_MinuteClockWith500Listeners);

// An idle app with 50 clocks on screen: 40 on the minute clock, 10 on the hour clock;
// with the argument 1 the app is hidden the whole time.
void BM_IdleAppWith50Clocks(benchmark::State& state) {
  VirtualTime time(kStartMs);
  WallClock::setEnvironment(time.environment());
  {
    Views views;
    views.follow(WallClockMode::minute, 40);
    views.follow(WallClockMode::hour, 10);
    if (state.range(0) == 1) time.setLifecycle(AppLifecycleState::hidden);
    for (auto _ : state) time.advanceBy(kHourMs);
    report(state, time, views.calls);
  }
}
BENCHMARK(BM_IdleAppWith50Clocks)->ArgName("hidden")->Arg(0)->Arg(1);

}  // namespace
