// A second launch handing over to the running copy: from starting the second process to its
// exit 0, and to the first copy reporting its window revealed. Both copies run offscreen in a
// temporary home; the target is under 150 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "meridale_config.h"

namespace {

// Keeps one long-lived copy of the program for all iterations, started on the first get(), and
// lends its environment and path to the benchmark. Each iteration starts a second process with the
// same environment, waits for its exit, then reads the first copy's output until the reveal line
// turns up. The constructor leaves a message in error when start-up fails, and this must be
// checked before anything is launched.
class RunningCopy {
 public:
  static RunningCopy& get() {
    static RunningCopy copy;
    return copy;
  }

  QProcessEnvironment environment;
  QString program;
  QProcess first;
  QString error;

  // Waits until the first copy has printed its reveal line; false after timeoutMs.
  bool waitForReveal(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
      // Output is appended, so a line split between two reads is still found whole.
      m_output += first.readAllStandardOutput();
      const qsizetype at = m_output.indexOf("revealWindow\n");
      if (at >= 0) {
        // Cuts through the end of the match, 12 letters and the newline. What follows stays for
        // the next call, so one line answers one launch.
        m_output.remove(0, at + 13);
        return true;
      }
      first.waitForReadyRead(5);
    }
    return false;
  }

 private:
  RunningCopy() {
    static int argc = 1;
    static char name[] = "second_launch_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) m_app = std::make_unique<QCoreApplication>(argc, argv);
    program = qEnvironmentVariable("MERIDALE_BINARY",
                                   QCoreApplication::applicationDirPath() + "/../host/meridale");
    const QString home = m_home.path();
    for (const char* sub : {"/.config", "/.local/share", "/.cache", "/Documents", "/.runtime"})
      QDir().mkpath(home + sub);
    // The XDG rules want the runtime folder open to its owner alone.
    QFile::setPermissions(home + "/.runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    environment.insert("XDG_CACHE_HOME", home + "/.cache");
    environment.insert("XDG_RUNTIME_DIR", home + "/.runtime");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    first.setProcessEnvironment(environment);
    first.start(program);
    const QString socket = home + "/.runtime/" + MERIDALE_APP_ID + ".socket";
    // Waits up to 400 times 50 ms, 20 seconds, for the socket file that shows the first copy is
    // listening.
    for (int i = 0; i < 400 && !QFile::exists(socket); ++i) QThread::msleep(50);
    if (!QFile::exists(socket)) error = "the first copy of " + program + " never listened";
  }
  ~RunningCopy() {
    // The process must end before the members are destroyed, since m_home then deletes the folder
    // it runs in.
    first.kill();
    first.waitForFinished(5000);
  }

  std::unique_ptr<QCoreApplication> m_app;
  QTemporaryDir m_home;
  QByteArray m_output;
};

void BM_SecondLaunchHandsOver(benchmark::State& state) {
  RunningCopy& copy = RunningCopy::get();
  if (!copy.error.isEmpty()) {
    state.SkipWithError(copy.error.toStdString().c_str());
    return;
  }
  double revealedMs = 0;
  for (auto _ : state) {
    QProcess second;
    second.setProcessEnvironment(copy.environment);
    QElapsedTimer clock;
    clock.start();
    second.start(copy.program);
    if (!second.waitForFinished(10000) || second.exitCode() != 0) {
      state.SkipWithError("the second launch did not exit 0");
      return;
    }
    // Taken before waiting for the reveal, so the iteration time stops at the exit. The same clock
    // runs on for revealed_ms, which therefore includes the exit time.
    const double exitedMs = clock.nsecsElapsed() / 1e6;
    if (!copy.waitForReveal(5000)) {
      state.SkipWithError("the first copy never revealed its window");
      return;
    }
    revealedMs += clock.nsecsElapsed() / 1e6;
    state.SetIterationTime(exitedMs / 1000);
  }
  state.counters["revealed_ms"] = revealedMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SecondLaunchHandsOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
