// Frames of the welcome page over its backdrop, offscreen at the default window size: each
// frame advances the animation clock by 16 ms (the slider's sun moves, and during the first
// two seconds the backdrop's sun glides in and the entrance effects play), then paints the
// window. p50 and p95 are the time of one frame from the clock tick to the end of the paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/welcome_page.h"
#include "app/routing/app_routes.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

#include <QCoro/QCoroTask>

namespace {

using namespace meridale;

constexpr int kFrameMs = 16;
// One whole loop of the slider: 500 frames of 16 ms.
constexpr int kFrames = 500;

void ensureWelcomeApp() {
  static int argc = 1;
  static char name[] = "welcome_frame_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    ZoneDatabase::load();
    setHapticBackend({});
  }
}

double percentileOf(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void BM_WelcomeFrame(benchmark::State& state) {
  ensureWelcomeApp();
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
  RouterState route{.uri = kWelcomeLocation, .fullPath = kWelcomeLocation};
  layout->addWidget(new SkyShellBackground(route, new WelcomePage(settings)));
  window.resize(400, 760);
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
  // The first two seconds hold the backdrop's glide and the entrance.
  std::vector<double> entrance(frameMs.begin(),
                               frameMs.begin() + std::min<size_t>(125, frameMs.size()));
  state.counters["entrance_p95_ms"] = percentileOf(entrance, 0.95);
}
BENCHMARK(BM_WelcomeFrame)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
