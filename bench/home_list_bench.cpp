// The home list with 50 cards at 400x760 offscreen: frame times while scrolling at a steady
// speed and while re-sorting (custom, name, timeFromMe in turn), as the counters p50_ms and
// p95_ms. Goal: p95 at most 8 ms. Also counts the rows painted per frame (only the visible ones
// may paint) and checks that a re-sort keeps every row widget.
#include <benchmark/benchmark.h>

#include <QScrollBar>
#include <map>

#include "app/pages/home/entity_item_view.h"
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

void BM_HomeListScroll(benchmark::State& state) {
  ensureApp("home_list_bench");
  HomeListFixture fixture(50);
  RowPaintCounter counter;
  for (QWidget* row : fixture.view.rows()) row->installEventFilter(&counter);
  QScrollBar* bar = fixture.view.verticalScrollBar();
  FrameTimes frames;
  QElapsedTimer timer;
  int frameCount = 0;
  // A steady 12 px per 16-ms frame (750 px/s), down and back up again.
  int step = 12;
  for (auto _ : state) {
    timer.start();
    if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
    bar->setValue(bar->value() + step);
    fixture.clock.advance(16);
    const QPixmap frame = fixture.view.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
    frames.ms.push_back(timer.nsecsElapsed() / 1e6);
    ++frameCount;
  }
  state.counters["p50_ms"] = frames.at(0.50);
  state.counters["p95_ms"] = frames.at(0.95);
  state.counters["rows_painted_per_frame"] = double(counter.paints) / std::max(frameCount, 1);
}
BENCHMARK(BM_HomeListScroll)->Unit(benchmark::kMillisecond);

void BM_HomeListResort(benchmark::State& state) {
  ensureApp("home_list_bench");
  HomeListFixture fixture(50);
  std::map<std::string, QWidget*> before;
  for (const Entity& e : fixture.home->entities()) before[e.id()] = fixture.list->rowFor(e.id());
  const SortBy order[] = {SortBy::name, SortBy::timeFromMe, SortBy::custom};
  FrameTimes frames;
  QElapsedTimer timer;
  int turn = 0;
  for (auto _ : state) {
    timer.start();
    fixture.home->setSortBy(order[turn++ % 3]);
    fixture.settle();
    fixture.clock.advance(16);
    const QPixmap frame = fixture.view.grab();
    benchmark::DoNotOptimize(frame.cacheKey());
    frames.ms.push_back(timer.nsecsElapsed() / 1e6);
  }
  for (const auto& [id, row] : before)
    if (fixture.list->rowFor(id) != row) state.SkipWithError("a re-sort rebuilt a row");
  state.counters["p50_ms"] = frames.at(0.50);
  state.counters["p95_ms"] = frames.at(0.95);
}
BENCHMARK(BM_HomeListResort)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meridale
