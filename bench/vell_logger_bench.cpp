// Cost of logging calls. Run with standard output sent to /dev/null, since the enabled
// cases print: build/release/bench/vell_logger_bench > /dev/null (figures go to stderr with
// --benchmark_out=/dev/stderr) or read the JSON written by --benchmark_out.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "packages/vell_logger/vell_logger.h"

namespace {

// Atomic because any thread may allocate; relaxed order is enough, as only the total matters.
std::atomic<long> gAllocations{0};

}  // namespace

// Replaces the global operator for the whole program, so library allocations count as well. A
// request for zero bytes asks for one, because malloc(0) may return null while operator new must
// not.
void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both forms of delete have to hand it back
// with free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace meridale {
namespace {

class AppManager {};

// Reports the growth of the global count divided by the iterations: 3000 allocations over 1000
// calls show as 3. The callable is a template parameter, so no wrapper adds a cost of its own.
template <typename Call>
void runCounted(benchmark::State& state, Call call) {
  const long before = gAllocations.load();
  for (auto _ : state) call();
  state.counters["allocs/op"] = benchmark::Counter(
      static_cast<double>(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_SilentDebug(benchmark::State& state) {
  // Each benchmark sets its own mode, and does so before the count is first read, so setup
  // allocations stay out of the result.
  VellLogger::init(LogMode::silent, false);
  runCounted(state, [] { VellLogger::debug<AppManager>("Tick."); });
}
BENCHMARK(BM_SilentDebug);

void BM_SilentInfo(benchmark::State& state) {
  VellLogger::init(LogMode::silent, false);
  runCounted(state, [] { VellLogger::info<AppManager>("Loaded the zone database.", {}); });
}
BENCHMARK(BM_SilentInfo);

void BM_EnabledInfoPrinted(benchmark::State& state) {
  VellLogger::init(LogMode::enabled, false);
  runCounted(state, [] {
    VellLogger::info<AppManager>("Loaded the zone database.", {.method = "start"});
  });
}
BENCHMARK(BM_EnabledInfoPrinted);

void BM_EnabledInfoWithStackCapture(benchmark::State& state) {
  VellLogger::init(LogMode::enabled, true);
  runCounted(state, [] { VellLogger::info<AppManager>("Loaded the zone database."); });
}
BENCHMARK(BM_EnabledInfoWithStackCapture);

}  // namespace
}  // namespace meridale
