// Test helper: writes preferences until it is killed, or a fixed number of keys.
//   preferences_writer FILE loop             counter and a uniform payload, forever
//   preferences_writer FILE count PREFIX N   keys PREFIX0 .. PREFIX(N-1), then exits
//   preferences_writer FILE damaged          damages the file, then writes, forever
#include <QSaveFile>
#include <QString>
#include <cstdio>
#include <cstring>

#include "packages/vell_storage_shared_preferences/preferences_store.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  meridale::PreferencesStore store(QString::fromLocal8Bit(argv[1]));
  if (std::strcmp(argv[2], "loop") == 0) {
    for (qint64 i = 0;; ++i) {
      store.setValue("counter", i);
      // Large enough that a torn write would cut through it.
      store.setValue("payload", QString(20000, QChar('0' + int(i % 10))));
      if (i == 0) {
        std::puts("ready");
        std::fflush(stdout);
      }
    }
  }
  if (std::strcmp(argv[2], "damaged") == 0) {
    for (int i = 0;; ++i) {
      // Large enough that a torn copy would cut through it; the bad number ends it.
      const QByteArray payload(200000, char('0' + i % 10));
      QSaveFile damaged(QString::fromLocal8Bit(argv[1]));
      damaged.open(QIODevice::WriteOnly);
      damaged.write(R"({"payload": {"type": "string", "value": ")" + payload +
                    R"("}, "bad": 1e400})");
      damaged.commit();
      store.setValue("counter", qint64(i));
      if (i == 0) {
        std::puts("ready");
        std::fflush(stdout);
      }
    }
  }
  if (std::strcmp(argv[2], "count") == 0 && argc == 5) {
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    const int n = std::atoi(argv[4]);
    for (int i = 0; i < n; ++i) store.setValue(prefix + QString::number(i), qint64(i));
    return 0;
  }
  return 2;
}
