// Repaint cost of a 400x110 sky with its 100 stars, and the cost of a cached timeline lookup
// with frameAt, counting heap allocations per lookup.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <cstdlib>
#include <new>

#include "app/ui/sky/sky.h"
#include "app/ui/sky/sky_painters.h"
#include "app/ui/sky/sky_timeline.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace meridale;

void ensureApp() {
  static int argc = 1;
  static char name[] = "sky_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the platform plugin is gone before a static application\'s
    // input devices would be.
    new QApplication(argc, argv);
  }
}

// The whole layer as the widget paints it: gradient, then the stars, at full opacity.
void BM_SkyRepaint(benchmark::State& state) {
  ensureApp();
  QWidget window;
  ManualAnimationClock clock;
  AncestorLookup::provide(&window, &clock);
  auto* sky = new Sky(nullptr, {.phase = SkyPhase::night}, &window);
  sky->resize(400, 110);
  window.resize(400, 110);
  window.show();
  QWidget* layer = sky->findChild<QWidget*>("skyLayer");
  QImage image(400, 110, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    layer->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_SkyRepaint)->Unit(benchmark::kMicrosecond);

// The two painters alone, without the widget's render set-up.
void BM_SkyPainters(benchmark::State& state) {
  ensureApp();
  const SkyFrame frame{gradient(SkyPhase::dusk), 0.33};
  QImage image(400, 110, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter painter(&image);
    SkyPainter(frame).paint(painter, image.size());
    StarPainter(frame).paint(painter, image.size());
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_SkyPainters)->Unit(benchmark::kMicrosecond);

// A cached day's timeline and its frame, between anchors that share a gradient (22:00, night to
// night) or between two different gradients (09:00, sunrise to morning).
void BM_CachedTimelineFrameAt(benchmark::State& state) {
  const SkyDay day = SkySolarEvents::from({.noon = 12.5, .sunrise = 6.75, .sunset = 18.25});
  const double hour = state.range(0);
  SkyTimeline::of(day);
  const long before = g_allocations.load();
  for (auto _ : state) {
    const SkyFrame frame = SkyTimeline::of(day)->frameAt(hour);
    benchmark::DoNotOptimize(frame.starOpacity);
  }
  state.counters["allocs/op"] =
      benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(BM_CachedTimelineFrameAt)->Arg(22)->Arg(9)->Unit(benchmark::kNanosecond);

}  // namespace
