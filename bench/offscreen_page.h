#pragma once

// A page of the application in a window of its own, offscreen, for the page benchmarks.
#include <QApplication>
#include <QSize>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "bench/frame_timing.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"

#include <QCoro/QCoroTask>

namespace meridale::bench {

// Starts the offscreen application once, with the zone database loaded and no haptics.
inline void ensureOffscreenApp(const char* appName) {
  static int argc = 1;
  static std::string name = appName;
  static char* argv[] = {name.data(), nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the platform plugin is gone before a static application\'s
    // input devices would be.
    new QApplication(argc, argv);
    ZoneDatabase::load();
    setHapticBackend({});
  }
}

// A window with the test clock, the dark theme and English over a fresh settings box.
struct OffscreenPageWindow {
  OffscreenPageWindow() {
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
  }

  // Shows the window at `size` with `page` (if any) filling it, laid out.
  void show(QWidget* page, QSize size = {400, 760}) {
    if (page) window.layout()->addWidget(page);
    window.resize(size);
    window.show();
    QCoreApplication::processEvents();
  }

  QTemporaryDir dir;
  BoxStore store{dir.path()};
  Box& box = *QCoro::waitFor(store.openBox(SettingsBox::kBoxName));
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget window;
};

// Each iteration one frame of an animated page: the clock advances by `stepMs`, then the window
// paints. Reports p50 and p95, and the p95 of the first `entranceFrames` frames.
inline void runClockFrames(benchmark::State& state, OffscreenPageWindow& page, int stepMs,
                           std::size_t entranceFrames) {
  std::vector<double> frameMs;
  frameMs.reserve(std::size_t(state.max_iterations));
  for (auto _ : state) {
    timeFrame(state, frameMs, [&] {
      page.clock.advance(stepMs);
      page.window.repaint();
    });
  }
  reportFramePercentiles(state, frameMs);
  const std::vector<double> entrance(frameMs.begin(),
                                     frameMs.begin() + std::min(entranceFrames, frameMs.size()));
  state.counters["entrance_p95_ms"] = percentileOf(entrance, 0.95);
}

}  // namespace meridale::bench
