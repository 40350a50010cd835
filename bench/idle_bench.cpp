// The program left alone on its home page with 100 cards (or MERIDALE_BENCH_ENTITIES) under
// Xvfb: peak RSS once started and after 10 idle minutes, the RSS, PSS and private memory then,
// and the CPU time those 10 minutes cost (the goal is under 1 s: the clocks wake once a minute).
// The resident memory is sampled every 30 s: its growth per minute, fitted over the wait, should
// be about nothing, and the mappings that grew most are printed. MERIDALE_IDLE_SECONDS shortens
// the wait for a trial run. An empty Qt Widgets window (bench/peer/empty_window) gives the
// yardstick.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "bench/bench_entities.h"
#include "bench/prepared_home.h"

namespace {

using namespace meridale::prepared_home;

// Long enough for the start-up work after the first paint (the cloud, the icons) to end.
constexpr int kSettleSeconds = 20;

// One field of /proc/PID/status in kB ("VmHWM", "VmRSS"); -1 when unreadable.
long statusKb(qint64 pid, const char* field) {
  QFile file(QString("/proc/%1/status").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(field) && line.at(qstrlen(field)) == ':')
      return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
  return -1;
}

// User plus system CPU time of the process so far, in s; -1 when unreadable.
double cpuSeconds(qint64 pid) {
  QFile file(QString("/proc/%1/stat").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray stat = file.readAll();
  // The command name may hold spaces; the fields after it are plain.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  const double ticks = double(fields[11].toLongLong() + fields[12].toLongLong());
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// One field of /proc/PID/smaps_rollup in kB ("Pss", "Private_Dirty"); -1 when unreadable.
long rollupKb(qint64 pid, const char* field) {
  QFile file(QString("/proc/%1/smaps_rollup").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (line.startsWith(field) && line.at(qstrlen(field)) == ':')
      return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
  return -1;
}

// Resident memory by what holds it, from /proc/PID/smaps, in kB: the heap and other anonymous
// memory, the libraries' code and data, ICU's data, fonts, and the rest of the mapped files.
std::map<QString, long> residentByKind(qint64 pid) {
  std::map<QString, long> kinds;
  QFile file(QString("/proc/%1/smaps").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return kinds;
  QString kind;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
      const QString path = fields.size() >= 6 ? QString::fromUtf8(fields[5]) : QString();
      if (path.isEmpty() || path.startsWith("[heap]") || path.startsWith("[anon"))
        kind = "heap and anonymous";
      else if (path.contains("libicudata"))
        kind = "ICU data";
      else if (path.contains(".so"))
        kind = "libraries";
      else if (path.endsWith(".ttf") || path.endsWith(".otf") || path.endsWith(".ttc"))
        kind = "fonts";
      else if (path.startsWith('['))
        kind = "stacks and kernel";
      else
        kind = "other files and shared memory";
    } else if (fields.size() >= 2 && fields[0] == "Rss:") {
      kinds[kind] += fields[1].toLong();
    }
  }
  return kinds;
}

// Resident kB of each mapping of /proc/PID/smaps, keyed by its start address and path.
std::map<QString, long> residentByMapping(qint64 pid) {
  std::map<QString, long> mappings;
  QFile file(QString("/proc/%1/smaps").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return mappings;
  QString mapping;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
      // The start address: a growing heap keeps it and moves its end.
      mapping = QString::fromUtf8(fields[0].left(fields[0].indexOf('-'))) + ' ' +
                (fields.size() >= 6 ? QString::fromUtf8(fields[5]) : QString("[anonymous]"));
    else if (fields.size() >= 2 && fields[0] == "Rss:")
      mappings[mapping] += fields[1].toLong();
  }
  return mappings;
}

// The least-squares slope of `kb` over `seconds`, in kB a minute.
double growthPerMinute(const std::vector<double>& seconds, const std::vector<double>& kb) {
  const auto n = double(seconds.size());
  if (n < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < seconds.size(); ++i) {
    sx += seconds[i];
    sy += kb[i];
    sxx += seconds[i] * seconds[i];
    sxy += seconds[i] * kb[i];
  }
  const double denominator = n * sxx - sx * sx;
  return denominator == 0 ? 0 : 60 * (n * sxy - sx * sy) / denominator;
}

constexpr int kSampleSeconds = 30;

void BM_IdleHome(benchmark::State& state) {
  const int cards = meridale::bench::entityCount(100);
  static PreparedHome home(cards, "idle_bench");
  if (!home.error.isEmpty()) {
    state.SkipWithError(home.error.toStdString().c_str());
    return;
  }
  PrivateXvfb xvfb;
  if (xvfb.display.isEmpty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const int idleSeconds = qEnvironmentVariableIsSet("MERIDALE_IDLE_SECONDS")
                              ? qEnvironmentVariableIntValue("MERIDALE_IDLE_SECONDS")
                              : 600;
  const PrivateSessionBus bus;
  const QProcessEnvironment env = onDesktop(home.environment, xvfb, bus);
  for (auto _ : state) {
    QProcess app;
    app.setProcessEnvironment(env);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.setStandardErrorFile(QProcess::nullDevice());
    app.start(home.program);
    if (!app.waitForStarted(10000)) {
      state.SkipWithError("the program did not start");
      return;
    }
    const qint64 pid = app.processId();
    QThread::sleep(kSettleSeconds);
    const long startedPeakKb = statusKb(pid, "VmHWM");
    const double cpuBefore = cpuSeconds(pid);
    const std::map<QString, long> mappingsBefore = residentByMapping(pid);
    std::vector<double> sampledAt, rssKb, anonymousKb;
    for (int waited = 0;;) {
      sampledAt.push_back(waited);
      rssKb.push_back(double(rollupKb(pid, "Rss")));
      anonymousKb.push_back(double(rollupKb(pid, "Anonymous")));
      std::printf("  %4d s: rss %.0f kB, anonymous %.0f kB, pss %ld kB\n", waited, rssKb.back(),
                  anonymousKb.back(), rollupKb(pid, "Pss"));
      std::fflush(stdout);
      if (waited >= idleSeconds) break;
      const int step = std::min(kSampleSeconds, idleSeconds - waited);
      QThread::sleep(step);
      waited += step;
    }
    const std::map<QString, long> mappingsAfter = residentByMapping(pid);
    std::map<QString, long> grown;
    for (const auto& [mapping, kb] : mappingsAfter) {
      const auto before = mappingsBefore.find(mapping);
      const long growth = kb - (before == mappingsBefore.end() ? 0 : before->second);
      if (growth != 0) grown[mapping] = growth;
    }
    for (const auto& [mapping, kb] : mappingsBefore)
      if (kb != 0 && !mappingsAfter.contains(mapping)) grown[mapping] = -kb;
    const double cpuAfter = cpuSeconds(pid);
    const long idlePeakKb = statusKb(pid, "VmHWM");
    const long idleRssKb = statusKb(pid, "VmRSS");
    const long idlePssKb = rollupKb(pid, "Pss");
    const long idlePrivateKb = rollupKb(pid, "Private_Clean") + rollupKb(pid, "Private_Dirty");
    const std::map<QString, long> resident = residentByKind(pid);
    app.terminate();
    app.waitForFinished(10000);
    if (startedPeakKb < 0 || cpuBefore < 0 || cpuAfter < 0) {
      state.SkipWithError("the program ended before the measurement");
      return;
    }
    state.counters["peak_rss_started_MB"] = double(startedPeakKb) / 1024;
    state.counters["peak_rss_idle_MB"] = double(idlePeakKb) / 1024;
    state.counters["rss_idle_MB"] = double(idleRssKb) / 1024;
    // Shared library pages count in full in the RSS; the PSS splits them among their users and
    // the private memory is what this program alone holds.
    state.counters["pss_idle_MB"] = double(idlePssKb) / 1024;
    state.counters["private_idle_MB"] = double(idlePrivateKb) / 1024;
    state.counters["idle_cpu_s"] = cpuAfter - cpuBefore;
    state.counters["idle_s"] = idleSeconds;
    state.counters["rss_growth_kB_per_min"] = growthPerMinute(sampledAt, rssKb);
    state.counters["anonymous_growth_kB_per_min"] = growthPerMinute(sampledAt, anonymousKb);
    std::printf("idle %d s with %d cards: %.2f s CPU\n", idleSeconds, cards, cpuAfter - cpuBefore);
    for (const auto& [kind, kb] : resident)
      std::printf("  resident, %s: %.1f MiB\n", qPrintable(kind), double(kb) / 1024);
    std::vector<std::pair<long, QString>> largest;
    for (const auto& [mapping, kb] : grown) largest.emplace_back(-std::abs(kb), mapping);
    std::sort(largest.begin(), largest.end());
    for (size_t i = 0; i < std::min<size_t>(largest.size(), 8); ++i)
      std::printf("  grew while idle: %+ld kB %s\n", grown[largest[i].second],
                  qPrintable(largest[i].second));
  }
}
BENCHMARK(BM_IdleHome)->Iterations(1)->Unit(benchmark::kSecond);

// The yardstick: an empty Qt Widgets window under the same kind of X server, measured after the
// same settling time.
void BM_EmptyQtWindowMemory(benchmark::State& state) {
  // Run alone, no prepared home has made the application object that finds the peer.
  static int argc = 1;
  static char* argv[] = {const_cast<char*>("idle_bench"), nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  PrivateXvfb xvfb;
  if (xvfb.display.isEmpty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const PrivateSessionBus bus;
  const QProcessEnvironment env = onDesktop(QProcessEnvironment::systemEnvironment(), xvfb, bus);
  for (auto _ : state) {
    QProcess peer;
    peer.setProcessEnvironment(env);
    peer.start(QCoreApplication::applicationDirPath() + "/peer/empty_window",
               {"--report-memory-after", QString::number(kSettleSeconds)});
    peer.waitForFinished((kSettleSeconds + 20) * 1000);
    const QByteArray out = peer.readAllStandardOutput();
    const auto report =
        nlohmann::json::parse(out.mid(out.indexOf("{\"rssKb\"")).toStdString(), nullptr, false);
    if (report.is_discarded()) {
      state.SkipWithError("the empty window gave no memory report");
      return;
    }
    state.counters["rss_MB"] = report["rssKb"].get<double>() / 1024;
    state.counters["pss_MB"] = report["pssKb"].get<double>() / 1024;
    state.counters["private_MB"] = report["privateKb"].get<double>() / 1024;
  }
}
BENCHMARK(BM_EmptyQtWindowMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
