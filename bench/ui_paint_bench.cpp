// Paint cost of one card-sized decorated shape, and the frame time of 50 such
// widgets animating together offscreen (the harness later screens reuse).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "app/ui/kit/decorated_box.h"
#include "app/ui/kit/decoration.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_effects/effect_extensions.h"

namespace {

using namespace meridale;

// Qt keeps references to the argument count and array for as long as the application lives, so
// both are static. An application that already exists is reused, since Qt allows one per process
// and both benchmarks call this.
void ensureApp() {
  static int argc = 1;
  static char name[] = "ui_paint_bench";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    // Qt picks its platform plugin while the application is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the platform plugin is gone before a static application\'s
    // input devices would be.
    new QApplication(argc, argv);
  }
}

Decoration card() {
  Decoration d;
  d.shape = Decoration::Shape::roundedSuperellipse;
  d.radii = {16, 16, 16, 16};
  d.gradient = Decoration::Gradient{{0.5, 0}, {0.5, 1}, {QColor(0xff8040), QColor(0x4060ff)}, {}};
  d.border = Decoration::Border{QColor(255, 255, 255, 40), 1, Decoration::BorderPosition::inside};
  d.shadows = {{QColor(0, 0, 0, 90), {0, 4}, 12, 0}};
  return d;
}

void BM_PaintDecoratedCard(benchmark::State& state) {
  ensureApp();
  QImage image(400, 240, QImage::Format_ARGB32_Premultiplied);
  const Decoration decoration = card();
  for (auto _ : state) {
    QPainter p(&image);
    // The 352 by 176 card leaves 24 pixels free at the left, right and top of the image and 40
    // below it, room for the shadow to be painted too.
    decoration.paint(p, QRectF(24, 24, 352, 176));
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_PaintDecoratedCard);

void BM_FiftyAnimatingCards(benchmark::State& state) {
  ensureApp();
  QWidget window;
  ManualAnimationClock clock;
  AncestorLookup::provide(&window, &clock);
  auto* grid = new QGridLayout(&window);
  for (int i = 0; i < 50; ++i) {
    auto* box = new DecoratedBox(card());
    box->setMinimumSize(120, 72);
    AnimatedEffect* effect = oneShot(scale(fadeIn(box), 1.0, 0.8), 600,
                                     {.curve = Curves::easeInOut(), .repeat = -1, .reverse = true});
    // Five cards to a row: card 7 goes to row 1, column 2, and the 50 cards fill ten rows, which
    // is what the window size below is worked out from.
    grid->addWidget(effect, i / 5, i % 5);
  }
  window.resize(5 * 140, 10 * 90);
  window.show();
  // Handles the events that showing the window has queued, so that they don't fall into the first
  // timed frame.
  QCoreApplication::processEvents();
  std::vector<double> frameMs;
  QElapsedTimer timer;
  for (auto _ : state) {
    timer.start();
    // A fixed step per iteration ties the animation's position to the frame count, not to the
    // speed of the machine.
    clock.advance(16);
    const QPixmap frame = window.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
    frameMs.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::sort(frameMs.begin(), frameMs.end());
  // Takes the sample at the rounded-down rank, so the times must be sorted first: with 10 samples,
  // 0.95 * 9 = 8.55 picks index 8.
  auto at = [&](double q) { return frameMs[size_t(q * double(frameMs.size() - 1))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
}
BENCHMARK(BM_FiftyAnimatingCards)->Unit(benchmark::kMillisecond);

}  // namespace
