// Frames of the not-found page offscreen, compact (400 x 760) and wide (1200 x 800): each
// frame advances the animation clock by 16 ms (the first 900 ms hold the entrance, then the
// dot keeps orbiting), then paints the window. p50 and p95 are the time of one frame from the
// clock tick to the end of the paint.
#include <benchmark/benchmark.h>

#include "app/pages/not_found/not_found_page.h"
#include "bench/offscreen_page.h"

namespace {

using namespace meridale;

constexpr int kFrameMs = 16;
// Three seconds: the entrance and two seconds of orbit.
constexpr int kFrames = 190;

void BM_NotFoundFrame(benchmark::State& state) {
  bench::ensureOffscreenApp("not_found_bench");
  bench::OffscreenPageWindow page;
  page.show(new NotFoundPage(page.box, [] {}), QSize(int(state.range(0)), int(state.range(1))));

  // The first 900 ms hold the entrance.
  bench::runClockFrames(state, page, kFrameMs, 57);
}
BENCHMARK(BM_NotFoundFrame)
    ->Args({400, 760})
    ->Args({1200, 800})
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
