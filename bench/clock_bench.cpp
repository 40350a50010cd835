// Clock views: one minute tick of 50 live clocks of which 10 are shown (each in its own zone, so
// every shown clock makes a new shadow image for its new minute), and the paint of one clock
// with its shadow images cached or made anew.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/clock/clock_widget.h"
#include "app/utils/tests/virtual_time.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/zones/fixed_offset_zone.h"
#include "platform/box_store/box_store.h"

namespace {

using namespace meridale;

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kStartMs = 1'797'336'017'250;  // an arbitrary moment, off every boundary

void ensureApp() {
  static int argc = 1;
  static char name[] = "clock_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the platform plugin is gone before a static application\'s
    // input devices would be.
    new QApplication(argc, argv);
  }
}

// The store's tasks finish before they return; this hands back the opened box.
QCoro::Task<void> openInto(BoxStore& store, Box*& box) {
  box = co_await store.openBox(SettingsBox::kBoxName);
}

ZonedTime atOffset(qint64 instantMs, int offsetMinutes) {
  return FixedOffsetZone("Bench", ZonePeriod{std::chrono::minutes(offsetMinutes), false, "B"})
      .at(instantMs);
}

// A window with a language, a settings box and the manual animation clock.
struct Page {
  Page() : store(dir.path()) {
    openInto(store, box);
    new LocalizationScope(&root, *AppLocale::parse(u"en"));
    AncestorLookup::provide(&root, &animation);
    root.setLayout(new QVBoxLayout);
  }
  ClockParams params(int offsetMinutes) const {
    ClockParams p;
    p.timeStyle.size = 40;
    p.suffixFontSize = 20;
    p.showDate = true;
    p.highlightDayChange = true;
    p.timeTransform = [offsetMinutes](const ZonedTime& t) {
      return atOffset(t.instantMs, offsetMinutes);
    };
    return p;
  }
  // First: widgets need the application object.
  struct App {
    App() { ensureApp(); }
  } app;
  QTemporaryDir dir;
  BoxStore store;
  Box* box = nullptr;
  ManualAnimationClock animation;
  QWidget root;
};

// The tick alone (the rebuilds it causes) and the tick with the repaint of the shown clocks.
void minuteTick(benchmark::State& state, bool paint) {
  test::VirtualTime time(kStartMs);
  WallClock::setEnvironment(time.environment());
  {
    Page page;
    auto* hiddenPage = new QWidget(&page.root);
    hiddenPage->setLayout(new QVBoxLayout);
    for (int i = 0; i < 50; ++i) {
      QWidget* parent = i < 10 ? &page.root : hiddenPage;
      parent->layout()->addWidget(new ClockWidget(*page.box, page.params(i * 45), parent));
    }
    page.root.layout()->addWidget(hiddenPage);
    page.root.show();
    hiddenPage->hide();
    QImage image(page.root.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
      time.advanceBy(kMinuteMs);
      if (paint) page.root.render(&image);
      benchmark::DoNotOptimize(image.constBits());
    }
  }
  WallClock::setEnvironment(WallClockEnvironment::qtDefault());
}

void BM_MinuteTick50Clocks10Shown(benchmark::State& state) { minuteTick(state, false); }
BENCHMARK(BM_MinuteTick50Clocks10Shown)->Unit(benchmark::kMillisecond);

void BM_MinuteTickAndPaint50Clocks10Shown(benchmark::State& state) { minuteTick(state, true); }
BENCHMARK(BM_MinuteTickAndPaint50Clocks10Shown)->Unit(benchmark::kMillisecond);

// One fixed clock's paint: with its shadows cached, and with them made anew for a new text
// (the clock switches between two moments; the second variant also empties the cache).
void clockPaint(benchmark::State& state, bool rebuild, bool makeShadows) {
  Page page;
  ClockParams params = page.params(0);
  params.timeTransform = {};
  params.time = atOffset(kStartMs, 0);
  auto* clock = new ClockWidget(*page.box, params, &page.root);
  page.root.layout()->addWidget(clock);
  page.root.show();
  QImage image(clock->size(), QImage::Format_ARGB32_Premultiplied);
  int i = 0;
  for (auto _ : state) {
    if (rebuild) {
      params.time = atOffset(kStartMs + (i++ % 2) * kMinuteMs, 0);
      clock->setParams(params);
    }
    if (makeShadows) QPixmapCache::clear();
    clock->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_ClockPaintCachedShadow(benchmark::State& state) { clockPaint(state, false, false); }
BENCHMARK(BM_ClockPaintCachedShadow)->Unit(benchmark::kMicrosecond);

void BM_ClockRebuildAndPaintCachedShadow(benchmark::State& state) {
  clockPaint(state, true, false);
}
BENCHMARK(BM_ClockRebuildAndPaintCachedShadow)->Unit(benchmark::kMicrosecond);

void BM_ClockRebuildAndPaintNewShadow(benchmark::State& state) { clockPaint(state, true, true); }
BENCHMARK(BM_ClockRebuildAndPaintNewShadow)->Unit(benchmark::kMicrosecond);

}  // namespace
