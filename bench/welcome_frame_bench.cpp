// Frames of the welcome page over its backdrop, offscreen at the default window size: each
// frame advances the animation clock by 16 ms (the slider's sun moves, and during the first
// two seconds the backdrop's sun glides in and the entrance effects play), then paints the
// window. p50 and p95 are the time of one frame from the clock tick to the end of the paint.
#include <benchmark/benchmark.h>

#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/welcome_page.h"
#include "app/routing/app_routes.h"
#include "bench/offscreen_page.h"

namespace {

using namespace meridale;

constexpr int kFrameMs = 16;
// One whole loop of the slider: 500 frames of 16 ms.
constexpr int kFrames = 500;

void BM_WelcomeFrame(benchmark::State& state) {
  bench::ensureOffscreenApp("welcome_frame_bench");
  bench::OffscreenPageWindow page;
  RouterState route{.uri = kWelcomeLocation, .fullPath = kWelcomeLocation};
  page.show(new SkyShellBackground(route, new WelcomePage(page.box)));

  // The first two seconds hold the backdrop's glide and the entrance.
  bench::runClockFrames(state, page, kFrameMs, 125);
}
BENCHMARK(BM_WelcomeFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
