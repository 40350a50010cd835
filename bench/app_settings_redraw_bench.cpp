// The application settings page after one write to the "settings" box, offscreen at the
// default window size: each iteration flips "show_seconds", lets the page update its rows on
// the next turn of the event loop, then paints the whole window. p50 and p95 are the time from the
// write to the end of the paint. The page has no preview card here (no signed-in user).
#include <benchmark/benchmark.h>

#include <vector>

#include "app/pages/settings/app_settings_page.h"
#include "bench/frame_timing.h"
#include "bench/offscreen_page.h"

namespace {

using namespace meridale;

constexpr int kWrites = 200;

void BM_AppSettingsRedrawAfterWrite(benchmark::State& state) {
  bench::ensureOffscreenApp("app_settings_redraw_bench");
  bench::OffscreenPageWindow page;
  SettingsBox settings(page.box);
  page.show(new AppSettingsPage(page.box, {}));
  page.window.repaint();

  std::vector<double> redrawMs;
  redrawMs.reserve(kWrites);
  bool seconds = false;
  for (auto _ : state) {
    seconds = !seconds;
    bench::timeFrame(state, redrawMs, [&] {
      QCoro::waitFor(settings.set(SettingsBox::kShowSeconds, seconds));
      QCoreApplication::processEvents();
      page.window.repaint();
    });
    // Anything the page let go of goes before the next write, outside the measured time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bench::reportFramePercentiles(state, redrawMs);
}
BENCHMARK(BM_AppSettingsRedrawAfterWrite)
    ->Iterations(kWrites)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
