// Frames of the not-found page offscreen, compact (400 x 760) and wide (1200 x 800): each
// frame advances the animation clock by 16 ms (the first 900 ms hold the entrance, then the
// dot keeps orbiting), then paints the window. p50 and p95 are the time of one frame from the
// clock tick to the end of the paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/pages/not_found/not_found_page.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

#include <QCoro/QCoroTask>

namespace {

using namespace meridale;

constexpr int kFrameMs = 16;
// Three seconds: the entrance and two seconds of orbit.
constexpr int kFrames = 190;

void ensureNotFoundApp() {
  static int argc = 1;
  static char name[] = "not_found_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    ZoneDatabase::load();
  }
}

double percentileOf(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void BM_NotFoundFrame(benchmark::State& state) {
  ensureNotFoundApp();
  QTemporaryDir dir;
  BoxStore store(dir.path());
  Box& settings = *QCoro::waitFor(store.openBox(SettingsBox::kBoxName));
  ManualAnimationClock clock;
  ThemeProvider theme(getDarkTheme(0));
  QWidget window;
  AncestorLookup::provide(&window, &clock);
  AncestorLookup::provide(&window, &theme);
  new LocalizationScope(&window, AppLocale(u"en"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new NotFoundPage(settings, [] {}));
  window.resize(int(state.range(0)), int(state.range(1)));
  window.show();
  QCoreApplication::processEvents();

  std::vector<double> frameMs;
  frameMs.reserve(kFrames);
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    clock.advance(kFrameMs);
    window.repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    frameMs.push_back(ms);
  }
  state.counters["p50_ms"] = percentileOf(frameMs, 0.5);
  state.counters["p95_ms"] = percentileOf(frameMs, 0.95);
  const std::vector<double> entrance(frameMs.begin(),
                                     frameMs.begin() + std::min<size_t>(57, frameMs.size()));
  state.counters["entrance_p95_ms"] = percentileOf(entrance, 0.95);
}
BENCHMARK(BM_NotFoundFrame)
    ->Args({400, 760})
    ->Args({1200, 800})
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
