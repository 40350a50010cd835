// The cloud server on loopback: many devices each listening to its account and writing once a
// second (acknowledgement and fan-out latency, the server's CPU and memory), and one device
// writing as fast as it can. The server runs in its own process on a PostgreSQL cluster of the
// benchmark's own. MERIDALE_CLOUD_BENCH_SECONDS shortens the 60 s run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <vector>

#include "server/tests/cloud_test_client.h"
#include "server/tests/postgres_fixture.h"
#include "server/tests/server_process.h"

namespace {

using meridale::PostgresFixture;
using meridale::ServerProcess;
using ordered_json = nlohmann::ordered_json;

void ensureCloudBenchApplication() {
  // Acknowledgements are measured on durable commits unless MERIDALE_PG_DURABLE=0 is set.
  if (!qEnvironmentVariableIsSet("MERIDALE_PG_DURABLE")) qputenv("MERIDALE_PG_DURABLE", "1");
  static int argc = 1;
  static char name[] = "cloud_server_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

// Runs the event loop for `ms` without spinning.
void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// User plus system CPU time of `pid`, in seconds.
double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
  // Fields 14 and 15 of the whole line; the split starts at field 3.
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ::sysconf(_SC_CLK_TCK);
}

double peakRssMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

struct BenchServer {
  BenchServer()
      : databaseUrl(PostgresFixture::instance().createDatabase()),
        keyFile(ServerProcess::writeKeyFile(folder.path(), QByteArray(32, 'b'))),
        process(databaseUrl, keyFile, folder.path()) {}
  QTemporaryDir folder;
  std::string databaseUrl;
  QString keyFile;
  ServerProcess process;
};

struct BenchDevice {
  std::string uid;
  std::unique_ptr<QWebSocket> socket;
  long long sequence = 0;
  std::map<long long, QElapsedTimer> sent;
  std::map<long long, QElapsedTimer> awaitingSnapshot;
};

ordered_json writeMessage(const std::string& uid, long long sequence) {
  return {{"type", "write"},
          {"sequence", sequence},
          {"write",
           {{"kind", "set"},
            {"collection", "accounts"},
            {"id", uid},
            {"data", {{"n", sequence}, {"name", "bench device"}}}}}};
}

// Opens a device socket, says hello and waits for "ready".
std::unique_ptr<QWebSocket> openDevice(quint16 port, const std::string& token,
                                       const std::string& clientId) {
  auto socket = std::make_unique<QWebSocket>();
  bool ready = false;
  QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                   [&ready](const QString& text) { ready = ready || text.contains("\"ready\""); });
  QObject::connect(socket.get(), &QWebSocket::connected, [&] {
    socket->sendTextMessage(QString::fromStdString(
        ordered_json{{"type", "hello"}, {"token", token}, {"clientId", clientId}}.dump()));
  });
  socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/device").arg(port)));
  QElapsedTimer waited;
  waited.start();
  while (!ready && waited.elapsed() < 10'000) runEventsFor(2);
  socket->disconnect();
  return ready ? std::move(socket) : nullptr;
}

void BM_DevicesWritingOnceASecond(benchmark::State& state) {
  ensureCloudBenchApplication();
  const int devices = static_cast<int>(state.range(0));
  const int seconds = qEnvironmentVariableIsSet("MERIDALE_CLOUD_BENCH_SECONDS")
                          ? qEnvironmentVariableIntValue("MERIDALE_CLOUD_BENCH_SECONDS")
                          : 60;
  BenchServer server;
  const quint16 port = server.process.port();
  if (!port) {
    state.SkipWithError("the server did not start");
    return;
  }
  std::vector<BenchDevice> clients(devices);
  for (int i = 0; i < devices; ++i) {
    const auto account = meridale::post(port, "/v1/auth/anonymous", ordered_json::object());
    clients[i].uid = account.body["user"]["uid"].get<std::string>();
    clients[i].socket =
        openDevice(port, account.body["idToken"].get<std::string>(), "bench-" + std::to_string(i));
    if (!clients[i].socket) {
      state.SkipWithError("a device could not connect");
      return;
    }
  }
  std::vector<double> acks;
  std::vector<double> fanOuts;
  int errors = 0;
  for (auto& client : clients) {
    QObject::connect(client.socket.get(), &QWebSocket::textMessageReceived,
                     [&client, &acks, &fanOuts, &errors](const QString& text) {
                       const auto message = ordered_json::parse(text.toStdString());
                       const std::string type = message.value("type", "");
                       if (type == "ack") {
                         const long long sequence = message["sequence"].get<long long>();
                         if (message.contains("error")) ++errors;
                         if (auto found = client.sent.find(sequence); found != client.sent.end()) {
                           acks.push_back(found->second.nsecsElapsed() / 1e6);
                           client.sent.erase(found);
                         }
                       } else if (type == "snapshot" && message["exists"].get<bool>()) {
                         const long long n = message["data"].value("n", 0LL);
                         if (auto found = client.awaitingSnapshot.find(n);
                             found != client.awaitingSnapshot.end()) {
                           fanOuts.push_back(found->second.nsecsElapsed() / 1e6);
                           client.awaitingSnapshot.erase(found);
                         }
                       } else if (type == "error") {
                         ++errors;
                       }
                     });
    client.socket->sendTextMessage(QString::fromStdString(ordered_json{
        {"type", "listen"}, {"target", 1}, {"collection", "accounts"}, {"id", client.uid}}
                                                              .dump()));
  }
  runEventsFor(200);

  const double cpuBefore = cpuSeconds(server.process.pid());
  QElapsedTimer run;
  run.start();
  for (auto _ : state) {
    std::vector<std::unique_ptr<QTimer>> timers;
    for (int i = 0; i < devices; ++i) {
      auto timer = std::make_unique<QTimer>();
      timer->setTimerType(Qt::PreciseTimer);
      BenchDevice* client = &clients[i];
      QObject::connect(timer.get(), &QTimer::timeout, [client] {
        const long long sequence = ++client->sequence;
        client->sent[sequence].start();
        client->awaitingSnapshot[sequence].start();
        client->socket->sendTextMessage(
            QString::fromStdString(writeMessage(client->uid, sequence).dump()));
      });
      // Spread over the second, as devices are.
      QTimer::singleShot(1000 * i / devices, timer.get(), [t = timer.get()] { t->start(1000); });
      timers.push_back(std::move(timer));
    }
    runEventsFor(seconds * 1000);
    timers.clear();
    // Let the last answers arrive.
    runEventsFor(2000);
  }
  const double elapsedS = run.elapsed() / 1000.0;
  long long unanswered = 0;
  for (const auto& client : clients) unanswered += client.sent.size();
  state.counters["ack_p50_ms"] = percentile(acks, 0.50);
  state.counters["ack_p95_ms"] = percentile(acks, 0.95);
  state.counters["fanout_p50_ms"] = percentile(fanOuts, 0.50);
  state.counters["fanout_p95_ms"] = percentile(fanOuts, 0.95);
  state.counters["writes"] = static_cast<double>(acks.size());
  state.counters["errors"] = errors + static_cast<double>(unanswered);
  state.counters["server_cpu_pct"] =
      100.0 * (cpuSeconds(server.process.pid()) - cpuBefore) / elapsedS;
  state.counters["server_peak_rss_mib"] = peakRssMiB(server.process.pid());
}
BENCHMARK(BM_DevicesWritingOnceASecond)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_OneDeviceWritingAsFastAsItCan(benchmark::State& state) {
  ensureCloudBenchApplication();
  constexpr int kInFlight = 32;
  BenchServer server;
  const quint16 port = server.process.port();
  if (!port) {
    state.SkipWithError("the server did not start");
    return;
  }
  const auto account = meridale::post(port, "/v1/auth/anonymous", ordered_json::object());
  const std::string uid = account.body["user"]["uid"].get<std::string>();
  auto socket = openDevice(port, account.body["idToken"].get<std::string>(), "bench-fast");
  if (!socket) {
    state.SkipWithError("the device could not connect");
    return;
  }
  long long sequence = 0;
  long long acked = 0;
  int errors = 0;
  QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
    if (!text.contains("\"ack\"")) return;
    ++acked;
    if (text.contains("\"error\"")) ++errors;
    socket->sendTextMessage(QString::fromStdString(writeMessage(uid, ++sequence).dump()));
  });
  QElapsedTimer run;
  run.start();
  for (auto _ : state) {
    for (int i = 0; i < kInFlight; ++i)
      socket->sendTextMessage(QString::fromStdString(writeMessage(uid, ++sequence).dump()));
    runEventsFor(5000);
  }
  state.counters["writes_per_s"] = acked / (run.elapsed() / 1000.0);
  state.counters["errors"] = errors;
}
BENCHMARK(BM_OneDeviceWritingAsFastAsItCan)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
