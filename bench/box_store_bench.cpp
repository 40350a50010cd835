// Put throughput and the time to open a box of 10,000 frames.
#include <benchmark/benchmark.h>
#include <QTemporaryDir>

#include "platform/box_store/box_store.h"

using meridale::Box;
using meridale::BoxStore;

namespace {

// The store's tasks finish before they return; this hands back the opened box.
QCoro::Task<void> openInto(BoxStore& store, Box*& box) { box = co_await store.openBox("bench"); }

Box* open(BoxStore& store) {
  Box* box = nullptr;
  openInto(store, box);
  return box;
}

// Puts over range(0) distinct keys: 1 is one key rewritten (compaction every 62 puts at most),
// 10000 is a growing box.
void BM_Put(benchmark::State& state) {
  QTemporaryDir dir;
  BoxStore store(dir.path());
  Box* box = open(store);
  const int keys = static_cast<int>(state.range(0));
  qint64 i = 0;
  for (auto _ : state) {
    box->put(QString("key%1").arg(i % keys), i);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Put)->Arg(1)->Arg(100)->Arg(10000);

void BM_Open10000Frames(benchmark::State& state) {
  QTemporaryDir dir;
  {
    BoxStore store(dir.path());
    Box* box = open(store);
    // Settings-like values: texts, doubles and bools under 10,000 keys.
    for (int i = 0; i < 10000; ++i) {
      const QString key = QString("setting_%1").arg(i);
      if (i % 3 == 0)
        box->put(key, QString("Europe/Zurich"));
      else if (i % 3 == 1)
        box->put(key, i * 0.5);
      else
        box->put(key, i % 2 == 0);
    }
  }
  for (auto _ : state) {
    BoxStore store(dir.path());
    benchmark::DoNotOptimize(open(store)->length());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Open10000Frames)->Unit(benchmark::kMillisecond);

}  // namespace
