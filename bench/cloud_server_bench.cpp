// The cloud server on loopback: many devices each listening to its account and writing once a
// second (acknowledgement and fan-out latency, the server's CPU and memory), and one device
// writing as fast as it can; and 200 devices writing while 50 attackers work the server. The
// server runs in its own process on a PostgreSQL cluster of the benchmark's own.
// MERIDALE_CLOUD_BENCH_SECONDS shortens the 60 s runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <cstdlib>
#include <functional>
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

// The address a proxy in front of the server would name for device `n`: every device of a
// bench has one of its own, as in the field, so the per-address throttle of sign-ups holds
// each to its share and none of them to the bench's.
QByteArray deviceAddress(int n) {
  return QStringLiteral("10.1.%1.%2").arg(n / 250).arg(n % 250 + 1).toLatin1();
}

// A new anonymous account signed up from `source`: its uid and identity token, both empty
// when the server refused it.
std::pair<std::string, std::string> signUpAnonymously(quint16 port, const QByteArray& source) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/auth/anonymous").arg(port)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("X-Real-IP", source);
  QNetworkReply* reply = network.post(request, QByteArray("{}"));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const auto account = ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
  reply->deleteLater();
  if (!account.is_object() || !account.contains("user")) return {};
  return {account["user"]["uid"].get<std::string>(), account["idToken"].get<std::string>()};
}

// A new anonymous account's session token, signed up from `source`; empty when refused.
std::string sessionTokenFrom(quint16 port, const QByteArray& source) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/auth/anonymous").arg(port)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("X-Real-IP", source);
  QNetworkReply* reply = network.post(request, QByteArray("{}"));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const auto account = ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
  reply->deleteLater();
  return account.is_object() ? account.value("sessionToken", std::string()) : std::string();
}

// Trusts the bench's X-Real-IP, as behind the proxy.
const QStringList kBehindProxy{"--trusted-proxy", "127.0.0.1"};

struct BenchServer {
  explicit BenchServer(const QStringList& more = {})
      : databaseUrl(PostgresFixture::instance().createDatabase()),
        keyFile(ServerProcess::writeKeyFile(folder.path(), QByteArray(32, 'b'))),
        process(databaseUrl, keyFile, folder.path(), more) {}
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
  BenchServer server(kBehindProxy);
  const quint16 port = server.process.port();
  if (!port) {
    state.SkipWithError("the server did not start");
    return;
  }
  std::vector<BenchDevice> clients(devices);
  for (int i = 0; i < devices; ++i) {
    const auto [uid, token] = signUpAnonymously(port, deviceAddress(i));
    clients[i].uid = uid;
    clients[i].socket =
        uid.empty() ? nullptr : openDevice(port, token, "bench-" + std::to_string(i));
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

// 200 well-behaved devices writing once a second, 20 of them renewing their tokens every 3 s,
// while attackers sign in from many addresses (each within its allowance), hold half-sent
// requests open from 200 addresses (opened again when closed), ask for answers past the size
// limit and poison write batches. The bystanders' acknowledgements and renewals are
// measured; none of their writes may fail.
void BM_BystandersUnderHostileLoad(benchmark::State& state) {
  ensureCloudBenchApplication();
  constexpr int kBystanders = 200, kRenewers = 20;
  const int kFlooders = int(state.range(0));
  constexpr int kSlowSockets = 10, kQueriers = 10, kPoisoners = 10;
  constexpr int kSlowConnectionsEach = 20;
  const int seconds = qEnvironmentVariableIsSet("MERIDALE_CLOUD_BENCH_SECONDS")
                          ? qEnvironmentVariableIntValue("MERIDALE_CLOUD_BENCH_SECONDS")
                          : 60;
  BenchServer server(kBehindProxy);
  const quint16 port = server.process.port();
  if (!port) {
    state.SkipWithError("the server did not start");
    return;
  }
  int nextAddress = 0;
  const auto request = [&](const std::string& path, const std::string& token,
                           const QByteArray& source) {
    QNetworkRequest made(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromStdString(path))));
    made.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    made.setRawHeader("X-Real-IP", source);
    if (!token.empty()) made.setRawHeader("Authorization", QByteArray("Bearer ") + token.c_str());
    return made;
  };
  const auto anonymous = [&] { return signUpAnonymously(port, deviceAddress(++nextAddress)); };
  std::vector<BenchDevice> clients(kBystanders);
  for (int i = 0; i < kBystanders; ++i) {
    const auto [uid, token] = anonymous();
    clients[i].uid = uid;
    clients[i].socket = openDevice(port, token, "bystander-" + std::to_string(i));
    if (!clients[i].socket) {
      state.SkipWithError("a device could not connect");
      return;
    }
  }
  // The queriers' own data: more than one answer may hold.
  std::vector<std::pair<std::string, std::string>> hoarders;
  const std::string note(1000 * 1000, 'n');
  for (int i = 0; i < kQueriers; ++i) {
    hoarders.push_back(anonymous());
    const auto& [uid, token] = hoarders.back();
    for (int d = 0; d < 11; ++d)
      meridale::post(port, "/v1/documents/write",
                     {{"clientId", "hoard"},
                      {"sequence", d + 1},
                      {"write",
                       {{"kind", "set"},
                        {"collection", "reminders"},
                        {"id", "r" + std::to_string(d)},
                        {"data", {{"userId", uid}, {"note", note}}}}}},
                     token);
  }

  std::vector<double> acks;
  int errors = 0;
  for (auto& client : clients)
    QObject::connect(client.socket.get(), &QWebSocket::textMessageReceived,
                     [&client, &acks, &errors](const QString& text) {
                       const auto message = ordered_json::parse(text.toStdString());
                       if (message.value("type", "") == "error") ++errors;
                       if (message.value("type", "") != "ack") return;
                       if (message.contains("error")) ++errors;
                       const long long sequence = message["sequence"].get<long long>();
                       if (auto found = client.sent.find(sequence); found != client.sent.end()) {
                         acks.push_back(found->second.nsecsElapsed() / 1e6);
                         client.sent.erase(found);
                       }
                     });

  bool attacking = true;
  std::map<std::string, int> attackAnswers;
  // Each attacker sends from an address of its own, on connections of its own: one client's
  // few connections would hold every request back behind the slowest.
  std::vector<std::unique_ptr<QNetworkAccessManager>> attackerNetworks;
  for (int i = 0; i < kFlooders + kQueriers; ++i)
    attackerNetworks.push_back(std::make_unique<QNetworkAccessManager>());
  const auto postAsync = [&](const std::string& path, const ordered_json& body,
                             const std::string& token, int attacker, std::function<void()> again) {
    QNetworkReply* reply = attackerNetworks[attacker]->post(
        request(path, token, QStringLiteral("10.2.0.%1").arg(attacker + 1).toLatin1()),
        QByteArray::fromStdString(body.dump()));
    QObject::connect(reply, &QNetworkReply::finished, [&, reply, path, again] {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      ++attackAnswers[path + " " + std::to_string(status)];
      reply->deleteLater();
      if (attacking) again();
    });
  };
  // Sign-ins from many addresses, each at its allowance (30 a minute): every one is hashed.
  std::function<void(int)> flood = [&](int i) {
    postAsync("/v1/auth/signIn",
              {{"email", "x" + std::to_string(std::rand()) + "@example.org"},
               {"password", "guess-guess"}},
              {}, i, [&, i] { QTimer::singleShot(2000, [&, i] { flood(i); }); });
  };
  // The renewers: a token renewal each every 3 s, from an address of its own.
  std::vector<std::string> renewerSessions;
  for (int i = 0; i < kRenewers; ++i)
    renewerSessions.push_back(
        sessionTokenFrom(port, QStringLiteral("10.3.0.%1").arg(i + 1).toLatin1()));
  std::vector<std::unique_ptr<QNetworkAccessManager>> renewerNetworks;
  for (int i = 0; i < kRenewers; ++i)
    renewerNetworks.push_back(std::make_unique<QNetworkAccessManager>());
  std::vector<double> renewals;
  int renewalsRefused = 0;
  std::function<void(int)> renew = [&](int i) {
    QElapsedTimer* started = new QElapsedTimer;
    started->start();
    QNetworkReply* reply = renewerNetworks[i]->post(
        request("/v1/auth/token", {}, QStringLiteral("10.3.0.%1").arg(i + 1).toLatin1()),
        QByteArray::fromStdString(ordered_json{{"sessionToken", renewerSessions[i]}}.dump()));
    QObject::connect(reply, &QNetworkReply::finished, [&, reply, started, i] {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status == 200)
        renewals.push_back(started->nsecsElapsed() / 1e6);
      else
        ++renewalsRefused;
      delete started;
      reply->deleteLater();
      if (attacking) QTimer::singleShot(3000, [&, i] { renew(i); });
    });
  };
  // Huge queries: everything, past the answer limit, over and over.
  std::function<void(int)> hugeQuery = [&](int i) {
    postAsync(
        "/v1/documents/query",
        {{"query",
          {{"collection", "reminders"},
           {"filters", {{{"field", "userId"}, {"op", "=="}, {"value", hoarders[i].first}}}}}}},
        hoarders[i].second, kFlooders + i,
        [&, i] { QTimer::singleShot(50, [&, i] { hugeQuery(i); }); });
  };
  // Slow sockets: a request line and one header, then nothing; from 200 loopback addresses,
  // each opened again once the server closes it.
  std::vector<std::unique_ptr<QTcpSocket>> slow;
  int slowClosed = 0;
  std::function<void(QTcpSocket*, int)> connectSlow = [&](QTcpSocket* socket, int i) {
    socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(i % 200 + 1)));
    socket->connectToHost(QHostAddress::LocalHost, port);
    socket->write("POST /v1/documents/get HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  };
  const auto openSlow = [&] {
    const int i = int(slow.size());
    auto socket = std::make_unique<QTcpSocket>();
    QTcpSocket* raw = socket.get();
    QObject::connect(raw, &QTcpSocket::disconnected, [&, raw, i] {
      ++slowClosed;
      if (attacking) QTimer::singleShot(100, raw, [&, raw, i] { connectSlow(raw, i); });
    });
    connectSlow(raw, i);
    slow.push_back(std::move(socket));
  };
  // Poisoned batches: writes the database refuses, sent among the bystanders' writes.
  std::vector<std::unique_ptr<QWebSocket>> poisoners;
  std::vector<std::string> poisonerUids;
  for (int i = 0; i < kPoisoners; ++i) {
    const auto [uid, token] = anonymous();
    poisonerUids.push_back(uid);
    poisoners.push_back(openDevice(port, token, "poison-" + std::to_string(i)));
    if (!poisoners.back()) {
      state.SkipWithError("a poisoner could not connect");
      return;
    }
    QObject::connect(
        poisoners.back().get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
          if (text.contains("\"ack\""))
            ++attackAnswers[text.contains("\"error\"") ? "poison refused" : "poison applied"];
        });
  }
  long long poisonSequence = 0;
  QTimer poison;
  QObject::connect(&poison, &QTimer::timeout, [&] {
    // Text jsonb cannot hold, on a path the rules allow, and an id past the index's limit.
    ++poisonSequence;
    for (size_t i = 0; i < poisoners.size(); ++i)
      poisoners[i]->sendTextMessage(QString::fromStdString(
          ordered_json{{"type", "write"},
                       {"sequence", poisonSequence},
                       {"write",
                        {{"kind", "set"},
                         {"collection", poisonSequence % 2 ? "accounts" : "entities"},
                         {"id", poisonSequence % 2 ? poisonerUids[i] : std::string(20'000, 'p')},
                         {"data", {{"name", std::string(8, '\0')}, {"owner", poisonerUids[i]}}}}}}
              .dump()));
  });

  const double cpuBefore = cpuSeconds(server.process.pid());
  for (auto _ : state) {
    for (int i = 0; i < kFlooders; ++i)
      QTimer::singleShot(2000 * i / kFlooders, [&, i] { flood(i); });
    for (int i = 0; i < kRenewers; ++i)
      QTimer::singleShot(3000 * i / kRenewers, [&, i] { renew(i); });
    for (int i = 0; i < kQueriers; ++i) hugeQuery(i);
    for (int i = 0; i < kSlowSockets * kSlowConnectionsEach; ++i) openSlow();
    poison.start(100);
    std::vector<std::unique_ptr<QTimer>> timers;
    for (int i = 0; i < kBystanders; ++i) {
      auto timer = std::make_unique<QTimer>();
      timer->setTimerType(Qt::PreciseTimer);
      BenchDevice* client = &clients[i];
      QObject::connect(timer.get(), &QTimer::timeout, [client] {
        const long long sequence = ++client->sequence;
        client->sent[sequence].start();
        client->socket->sendTextMessage(
            QString::fromStdString(writeMessage(client->uid, sequence).dump()));
      });
      QTimer::singleShot(1000 * i / kBystanders, timer.get(),
                         [t = timer.get()] { t->start(1000); });
      timers.push_back(std::move(timer));
    }
    runEventsFor(seconds * 1000);
    timers.clear();
    attacking = false;
    poison.stop();
    runEventsFor(3000);
  }
  long long unanswered = 0;
  for (const auto& client : clients) unanswered += client.sent.size();
  int slowStillOpen = 0;
  for (const auto& socket : slow)
    slowStillOpen += socket->state() == QAbstractSocket::ConnectedState;
  state.counters["ack_p50_ms"] = percentile(acks, 0.50);
  state.counters["ack_p95_ms"] = percentile(acks, 0.95);
  state.counters["ack_max_ms"] = percentile(acks, 1.0);
  state.counters["writes"] = static_cast<double>(acks.size());
  state.counters["errors"] = errors + static_cast<double>(unanswered);
  state.counters["slow_sockets_open_at_end"] = slowStillOpen;
  state.counters["slow_sockets_closed"] = slowClosed;
  state.counters["renew_p50_ms"] = percentile(renewals, 0.50);
  state.counters["renew_p95_ms"] = percentile(renewals, 0.95);
  state.counters["renewals"] = static_cast<double>(renewals.size());
  state.counters["renewals_answered_share"] =
      renewals.size() / std::max(1.0, double(renewals.size() + renewalsRefused));
  for (const auto& [what, count] : attackAnswers) state.counters[what] = count;
  state.counters["server_cpu_pct"] =
      100.0 * (cpuSeconds(server.process.pid()) - cpuBefore) / (seconds + 3);
  state.counters["server_peak_rss_mib"] = peakRssMiB(server.process.pid());
}
// The argument: how many addresses sign in.
BENCHMARK(BM_BystandersUnderHostileLoad)->Arg(100)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
