// The application settings page after one write to the "settings" box, offscreen at the
// default window size: each iteration flips "show_seconds", lets the page update its rows on
// the next turn of the event loop, then paints the whole window. p50 and p95 are the time from the
// write to the end of the paint. The page has no preview card here (no signed-in user).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/pages/settings/app_settings_page.h"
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

constexpr int kWrites = 200;

void ensureSettingsBenchApp() {
  static int argc = 1;
  static char name[] = "app_settings_redraw_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    ZoneDatabase::load();
    setHapticBackend({});
  }
}

double settingsPercentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

void BM_AppSettingsRedrawAfterWrite(benchmark::State& state) {
  ensureSettingsBenchApp();
  QTemporaryDir dir;
  BoxStore store(dir.path());
  Box& box = *QCoro::waitFor(store.openBox(SettingsBox::kBoxName));
  SettingsBox settings(box);
  ManualAnimationClock clock;
  ThemeProvider theme(getDarkTheme(0));
  QWidget window;
  AncestorLookup::provide(&window, &clock);
  AncestorLookup::provide(&window, &theme);
  new LocalizationScope(&window, AppLocale(u"en"));
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AppSettingsPage(box, {}));
  window.resize(400, 760);
  window.show();
  QCoreApplication::processEvents();
  window.repaint();

  std::vector<double> redrawMs;
  redrawMs.reserve(kWrites);
  bool seconds = false;
  for (auto _ : state) {
    seconds = !seconds;
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(settings.set(SettingsBox::kShowSeconds, seconds));
    QCoreApplication::processEvents();
    window.repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    redrawMs.push_back(ms);
    // Anything the page let go of goes before the next write, outside the measured time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.counters["p50_ms"] = settingsPercentile(redrawMs, 0.5);
  state.counters["p95_ms"] = settingsPercentile(redrawMs, 0.95);
}
BENCHMARK(BM_AppSettingsRedrawAfterWrite)
    ->Iterations(kWrites)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
