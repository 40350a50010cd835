// Put throughput, the time to open a box of 10,000 frames and to open a hostile 64 MB file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zlib.h>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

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

// 64 frames of 1 MiB, each a list of a million nulls: one byte each on disk, a whole QVariant
// each when decoded eagerly.
void writeHostileFile(const QString& path) {
  constexpr int kFrames = 64;
  constexpr quint32 kNulls = (1u << 20) - 18;
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  for (quint32 key = 0; key < kFrames; ++key) {
    QByteArray frame(4, '\0');
    frame.append(char(0));  // integer key
    char b[4];
    qToLittleEndian(key, b);
    frame.append(b, 4);
    frame.append(char(10));  // list of values
    qToLittleEndian(kNulls, b);
    frame.append(b, 4);
    frame.append(QByteArray(kNulls, '\0'));
    qToLittleEndian<quint32>(frame.size() + 4, frame.data());
    qToLittleEndian<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(frame.constData()), frame.size()), b);
    frame.append(b, 4);
    file.write(frame);
  }
}

// Run alone to read the peak memory: --benchmark_filter=BM_OpenHostile64MiB
void BM_OpenHostile64MiB(benchmark::State& state) {
  QTemporaryDir dir;
  writeHostileFile(dir.filePath("bench.box"));
  for (auto _ : state) {
    BoxStore store(dir.path());
    benchmark::DoNotOptimize(open(store)->length());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_OpenHostile64MiB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
