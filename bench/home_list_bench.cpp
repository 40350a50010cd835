// The home list with 50 cards at 400x760 offscreen: frame times while scrolling at a steady
// speed and while re-sorting (custom, name, timeFromMe in turn), as the counters p50_ms and
// p95_ms. Goal: p95 at most 8 ms. Also counts the rows painted per frame (only the visible ones
// may paint) and checks that a re-sort keeps every row widget.
#include <benchmark/benchmark.h>

#include <QPointer>
#include <QScrollBar>
#include <map>

#include "app/pages/home/entity_item_view.h"
#include "bench/bench_entities.h"
#include "bench/home_list_fixture.h"

namespace meridale {
namespace {

using namespace home_bench;

// Counts the paint events of the rows it watches.
class RowPaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// One frame as the window shows it: the backing store repaints what changed. A whole-window
// grab() would also walk every widget of all 50 rows for pending move and resize events, which
// a frame on screen never does.
void repaintChanged() { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); }

// Scrolls at a steady 12 px per 16-ms frame (750 px/s), down and back up again, and paints
// each frame with `paint`.
template <class Paint>
void scrollFrames(benchmark::State& state, Paint paint) {
  ensureApp("home_list_bench");
  HomeListFixture fixture(bench::entityCount(50));
  RowPaintCounter counter;
  QScrollBar* bar = fixture.view.verticalScrollBar();
  FrameTimes frames;
  QElapsedTimer timer;
  int frameCount = 0;
  int step = 12;
  for (auto _ : state) {
    // Rows come and go as the view scrolls: count the paints of those made now.
    for (EntityItemView* row : fixture.list->rows()) row->installEventFilter(&counter);
    timer.start();
    if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
    bar->setValue(bar->value() + step);
    fixture.clock.advance(16);
    paint(fixture.view);
    frames.ms.push_back(timer.nsecsElapsed() / 1e6);
    ++frameCount;
  }
  state.counters["p50_ms"] = frames.at(0.50);
  state.counters["p95_ms"] = frames.at(0.95);
  state.counters["rows_painted_per_frame"] = double(counter.paints) / std::max(frameCount, 1);
}

void BM_HomeListScroll(benchmark::State& state) {
  scrollFrames(state, [](QWidget&) { repaintChanged(); });
}
BENCHMARK(BM_HomeListScroll)->Unit(benchmark::kMillisecond);

// The same frames taken as whole-window grabs, as earlier figures were measured.
void BM_HomeListScrollGrab(benchmark::State& state) {
  scrollFrames(state, [](QWidget& view) {
    const QPixmap frame = view.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
  });
}
BENCHMARK(BM_HomeListScrollGrab)->Unit(benchmark::kMillisecond);

template <class Paint>
void resortFrames(benchmark::State& state, Paint paint) {
  ensureApp("home_list_bench");
  HomeListFixture fixture(bench::entityCount(50));
  // Only the rows around the view exist; those that stay in it must be the same rows.
  std::map<std::string, QPointer<QWidget>> before;
  for (EntityItemView* row : fixture.list->rows()) before[row->entity().id()] = row;
  const SortBy order[] = {SortBy::name, SortBy::timeFromMe, SortBy::custom};
  FrameTimes frames;
  QElapsedTimer timer;
  int turn = 0;
  for (auto _ : state) {
    timer.start();
    fixture.home->setSortBy(order[turn++ % 3]);
    fixture.settle();
    fixture.clock.advance(16);
    paint(fixture.view);
    frames.ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  for (const auto& [id, row] : before)
    if (row && fixture.list->rowFor(id) && fixture.list->rowFor(id) != row)
      state.SkipWithError("a re-sort rebuilt a row");
  state.counters["p50_ms"] = frames.at(0.50);
  state.counters["p95_ms"] = frames.at(0.95);
}

void BM_HomeListResort(benchmark::State& state) {
  resortFrames(state, [](QWidget&) { repaintChanged(); });
}
BENCHMARK(BM_HomeListResort)->Unit(benchmark::kMillisecond);

void BM_HomeListResortGrab(benchmark::State& state) {
  resortFrames(state, [](QWidget& view) {
    const QPixmap frame = view.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
  });
}
BENCHMARK(BM_HomeListResortGrab)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meridale
