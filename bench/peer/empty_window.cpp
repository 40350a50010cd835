// The yardstick for the start and memory figures: an empty Qt Widgets window of the program's
// size. With --report-first-paint it prints {"firstPaintMs": …} at its first paint and quits;
// with --report-memory-after N it prints its resident, proportional and private memory in kB
// N seconds after that paint, then quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// One field of a /proc file of this process, in kB; -1 when unreadable.
long procKb(const char* path, const char* field) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(field) && line.at(qstrlen(field)) == ':')
      return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
  return -1;
}

class EmptyWindow : public QWidget {
 public:
  EmptyWindow(const QElapsedTimer& clock, int memoryAfterSeconds)
      : m_clock(clock), m_memoryAfterSeconds(memoryAfterSeconds) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_painted) return;
    m_painted = true;
    if (m_memoryAfterSeconds < 0) {
      std::printf("{\"firstPaintMs\": %.3f, \"location\": \"empty\"}\n",
                  double(m_clock.nsecsElapsed()) / 1e6);
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QApplication::quit);
      return;
    }
    QTimer::singleShot(m_memoryAfterSeconds * 1000, qApp, [] {
      std::printf("{\"rssKb\": %ld, \"pssKb\": %ld, \"privateKb\": %ld}\n",
                  procKb("/proc/self/status", "VmRSS"), procKb("/proc/self/smaps_rollup", "Pss"),
                  procKb("/proc/self/smaps_rollup", "Private_Clean") +
                      procKb("/proc/self/smaps_rollup", "Private_Dirty"));
      std::fflush(stdout);
      QApplication::quit();
    });
  }

 private:
  const QElapsedTimer& m_clock;
  int m_memoryAfterSeconds;
  bool m_painted = false;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  int memoryAfterSeconds = -1;
  const QStringList args = app.arguments();
  if (const auto at = args.indexOf("--report-memory-after"); at >= 0 && at + 1 < args.size())
    memoryAfterSeconds = args.at(at + 1).toInt();
  EmptyWindow window(clock, memoryAfterSeconds);
  window.resize(400, 780);
  window.show();
  return app.exec();
}
