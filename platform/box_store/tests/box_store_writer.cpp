// Test helper: puts "k<i>" = i and then "last" = i for i = 0, 1, 2 … into a box until killed,
// continuing after whatever an earlier run left. Prints "ready" once the box is open.
#include <QCoreApplication>
#include <cstdio>

#include "platform/box_store/box_store.h"

namespace {

QCoro::Task<int> writeForever(QString folder, QString name) {
  meridale::BoxStore store(folder);
  try {
    meridale::Box* box = co_await store.openBox(name);
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 i = box->get("last", -1).toLongLong() + 1;; ++i) {
      co_await box->put(QString("k%1").arg(i), i);
      co_await box->put(QString("last"), i);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "box_store_writer: %s\n", e.what());
  }
  co_return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: box_store_writer FOLDER BOX\n");
    return 2;
  }
  return QCoro::waitFor(
      writeForever(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])));
}
