// The cloud server on loopback: many devices each listening to its account and writing once a
// second (acknowledgement and fan-out latency, the server's CPU and memory), and one device
// writing as fast as it can; and 200 devices writing while attackers from 100 addresses work
// the server, straight or through the deployed nginx front. The server runs in its own
// process on a PostgreSQL cluster of the benchmark's own.
// MERIDALE_CLOUD_BENCH_SECONDS shortens the 60 s runs; MERIDALE_ATTACKER_CPUS runs the
// attackers on cores of their own (see AttackerProcess).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "bench/bench_main.h"
#include "bench/cloud_bench_support.h"
#include "bench/nginx_front.h"
#include "bench/process_guard.h"
#include "server/tests/cloud_test_client.h"

namespace {

using meridale::ServerProcess;
using namespace meridale::bench;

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
  long long unanswered = 0, sent = 0;
  for (const auto& client : clients) {
    unanswered += client.sent.size();
    sent += client.sequence;
  }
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

// A thread of the bystanders' own, apart from the bench's set-up and waits on the main
// thread. Their sockets are closed on it when this goes.
class DeviceThread {
 public:
  DeviceThread() {
    m_context.moveToThread(&m_thread);
    m_thread.start();
  }
  ~DeviceThread() {
    run([this] {
      for (BenchDevice* device : m_devices) device->socket.reset();
    });
    m_thread.quit();
    m_thread.wait();
  }
  DeviceThread(const DeviceThread&) = delete;
  DeviceThread& operator=(const DeviceThread&) = delete;

  /// Moves `device`'s open socket to the thread.
  void adopt(BenchDevice& device) {
    device.socket->moveToThread(&m_thread);
    m_devices.push_back(&device);
  }
  /// Runs `work` on the thread and waits for it.
  void run(const std::function<void()>& work) {
    QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
  }
  /// Receives signals on the thread.
  QObject* context() { return &m_context; }

 private:
  QThread m_thread;
  QObject m_context;
  std::vector<BenchDevice*> m_devices;
};

// The attackers' own process (bench/peer/hostile_clients), in a session of its own as the
// servers are: attackers are on machines of their own, and their handshakes and answers would
// otherwise take the bystanders' share of the CPU. MERIDALE_ATTACKER_CPUS (a list of cores,
// "11,12") runs it on cores apart from the pinned servers', as a machine of its own would.
// Killed when this goes, if still running.
class AttackerProcess {
 public:
  explicit AttackerProcess(ordered_json plan) : m_plan(std::move(plan)) {
    m_process.setProgram(MERIDALE_HOSTILE_CLIENTS);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (const QString& core :
         qEnvironmentVariable("MERIDALE_ATTACKER_CPUS").split(',', Qt::SkipEmptyParts))
      CPU_SET(core.toInt(), &cores);
    m_process.setChildProcessModifier([cores] {
      ::setsid();
      if (CPU_COUNT(&cores) > 0) ::sched_setaffinity(0, sizeof cores, &cores);
    });
  }
  ~AttackerProcess() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished(5000);
  }
  AttackerProcess(const AttackerProcess&) = delete;
  AttackerProcess& operator=(const AttackerProcess&) = delete;

  /// Starts it and waits until its device sockets are open and it attacks; whether it does.
  bool start() {
    m_process.start();
    if (!m_process.waitForStarted(10'000)) return false;
    m_process.write(QByteArray::fromStdString(m_plan.dump()));
    m_process.closeWriteChannel();
    QElapsedTimer waited;
    waited.start();
    while (!m_process.canReadLine() && waited.elapsed() < 60'000)
      if (!m_process.waitForReadyRead(1000) && m_process.state() == QProcess::NotRunning)
        return false;
    return m_process.readLine().trimmed() == "ready";
  }

  /// Waits for it to end and returns what it was answered; an empty object when it failed.
  ordered_json finish() {
    if (!m_process.waitForFinished(30'000) || m_process.exitCode() != 0) {
      std::fprintf(stderr, "the attackers' process failed\n");
      return ordered_json::object();
    }
    const QByteArray last = m_process.readAllStandardOutput().trimmed().split('\n').last();
    auto answered = ordered_json::parse(last.toStdString(), nullptr, false);
    return answered.is_object() ? answered : ordered_json::object();
  }

 private:
  ordered_json m_plan;
  QProcess m_process;
};

// 200 well-behaved devices writing once a second, 20 of them renewing their tokens every 3 s
// and 20 signing in with their passwords every 3 s, while attackers sign in from many
// addresses (each within its allowance), hold half-sent requests open from 200 addresses
// (opened again when closed), ask for answers past the size limit and poison write batches.
// The bystanders' acknowledgements, renewals and sign-ins are measured; none of their writes
// may fail. Straight to one server (argument 2 is 0) or through the deployed nginx front over
// two servers (1), TLS included.
void BM_BystandersUnderHostileLoad(benchmark::State& state) {
  ensureCloudBenchApplication();
  constexpr int kBystanders = 200, kRenewers = 20, kSigners = 20;
  const int kFlooders = int(state.range(0));
  const bool behindNginx = state.range(1) == 1;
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
  // Set-up goes straight to the first server; what is measured goes through `front`.
  BenchFront front{.port = port};
  std::unique_ptr<ServerProcess> second;
  std::unique_ptr<NginxFront> nginx;
  if (behindNginx) {
    second = std::make_unique<ServerProcess>(server.databaseUrl, server.keyFile,
                                             server.folder.path(), kBehindProxy, kServerLaunch);
    if (!second->port()) {
      state.SkipWithError("the second server did not start");
      return;
    }
    nginx = std::make_unique<NginxFront>(std::vector<quint16>{port, second->port()});
    if (!nginx->port()) {
      state.SkipWithError("nginx did not start");
      return;
    }
    front = {.port = nginx->port(), .ssl = &nginx->ssl()};
  }
  const auto request = [&](const std::string& path, const std::string& token,
                           const QByteArray& source) {
    return front.request(QString::fromStdString(path), source, token);
  };
  int nextAddress = 0;
  const auto anonymous = [&] { return signUpAnonymously(port, deviceAddress(++nextAddress)); };
  const auto device = [&](const std::string& token, const std::string& clientId) {
    return front.openDevice(token, clientId, deviceAddress(nextAddress));
  };
  std::vector<BenchDevice> clients(kBystanders);
  for (int i = 0; i < kBystanders; ++i) {
    const auto [uid, token] = anonymous();
    clients[i].uid = uid;
    clients[i].socket = device(token, "bystander-" + std::to_string(i));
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

  // Touched on the devices' thread only, until it is asked for them.
  std::vector<double> acks;
  int errors = 0;
  DeviceThread bystanders;
  for (auto& client : clients) {
    bystanders.adopt(client);
    QObject::connect(client.socket.get(), &QWebSocket::textMessageReceived, bystanders.context(),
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
  }

  std::atomic<bool> attacking = true;
  // The renewers: a token renewal each every 3 s, from an address of its own.
  std::vector<std::string> renewerSessions;
  for (int i = 0; i < kRenewers; ++i)
    renewerSessions.push_back(
        sessionTokenFrom(port, QStringLiteral("10.3.0.%1").arg(i + 1).toLatin1()));
  // Made and ended on the bystanders' thread, which the renewals and sign-ins run on.
  std::vector<std::unique_ptr<QNetworkAccessManager>> renewerNetworks;
  std::vector<double> renewals;
  int renewalsRefused = 0;
  // The signers: a password sign-in each every 3 s, from an address of its own.
  std::vector<std::string> signerEmails;
  for (int i = 0; i < kSigners; ++i) {
    signerEmails.push_back("signer-" + std::to_string(i) + "@example.org");
    const auto made = meridale::post(
        port, "/v1/auth/signUp", {{"email", signerEmails.back()}, {"password", "bystander-42"}});
    if (made.status != 200) {
      state.SkipWithError("a signer could not sign up");
      return;
    }
  }
  std::vector<std::unique_ptr<QNetworkAccessManager>> signerNetworks;
  std::vector<double> signIns;
  int signInsRefused = 0;
  std::function<void(int)> signIn = [&](int i) {
    QElapsedTimer* started = new QElapsedTimer;
    started->start();
    QNetworkReply* reply = signerNetworks[i]->post(
        request("/v1/auth/signIn", {}, QStringLiteral("10.4.0.%1").arg(i + 1).toLatin1()),
        QByteArray::fromStdString(
            ordered_json{{"email", signerEmails[i]}, {"password", "bystander-42"}}.dump()));
    QObject::connect(reply, &QNetworkReply::finished, [&, reply, started, i] {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status == 200)
        signIns.push_back(started->nsecsElapsed() / 1e6);
      else
        ++signInsRefused;
      delete started;
      reply->deleteLater();
      // On the signer's network: a retry must not outlive the networks' clearing.
      if (attacking)
        QTimer::singleShot(3000, signerNetworks[i].get(), [&, i] {
          if (attacking) signIn(i);
        });
    });
  };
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
      if (attacking)
        QTimer::singleShot(3000, renewerNetworks[i].get(), [&, i] {
          if (attacking) renew(i);
        });
    });
  };
  // The attackers, in a process of their own; told what to attack on its standard input.
  ordered_json plan{{"port", front.port},
                    {"tls", front.ssl != nullptr},
                    {"seconds", seconds},
                    {"flooders", kFlooders},
                    {"slowSockets", kSlowSockets * kSlowConnectionsEach},
                    {"hoarders", ordered_json::array()},
                    {"poisoners", ordered_json::array()}};
  if (front.ssl) plan["ca"] = front.ssl->caCertificates().value(0).toPem().toStdString();
  for (const auto& [uid, token] : hoarders) plan["hoarders"].push_back({uid, token});
  for (int i = 0; i < kPoisoners; ++i) {
    const auto [uid, token] = anonymous();
    plan["poisoners"].push_back({uid, token, deviceAddress(nextAddress).toStdString()});
  }
  AttackerProcess attackers(plan);

  // Both servers' time, when there are two.
  const auto serverCpu = [&] {
    return cpuSeconds(server.process.pid()) + (second ? cpuSeconds(second->pid()) : 0);
  };
  const double cpuBefore = serverCpu();
  for (auto _ : state) {
    if (!attackers.start()) {
      state.SkipWithError("the attackers did not start");
      return;
    }
    bystanders.run([&] {
      for (int i = 0; i < kRenewers; ++i) {
        renewerNetworks.push_back(std::make_unique<QNetworkAccessManager>());
        QTimer::singleShot(3000 * i / kRenewers, renewerNetworks.back().get(),
                           [&, i] { renew(i); });
      }
      for (int i = 0; i < kSigners; ++i) {
        signerNetworks.push_back(std::make_unique<QNetworkAccessManager>());
        QTimer::singleShot(3000 * i / kSigners + 1500, signerNetworks.back().get(),
                           [&, i] { signIn(i); });
      }
    });
    std::vector<std::unique_ptr<QTimer>> timers;
    bystanders.run([&] {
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
    });
    runEventsFor(seconds * 1000);
    bystanders.run([&] { timers.clear(); });
    attacking = false;
    runEventsFor(3000);
  }
  const ordered_json attacked = attackers.finish();
  long long unanswered = 0, sent = 0;
  std::vector<double> acked;
  int bystanderErrors = 0;
  bystanders.run([&] {
    renewerNetworks.clear();
    signerNetworks.clear();
    acked = acks;
    bystanderErrors = errors;
    for (const auto& client : clients) {
      unanswered += client.sent.size();
      sent += client.sequence;
    }
  });
  state.counters["ack_p50_ms"] = percentile(acked, 0.50);
  state.counters["ack_p95_ms"] = percentile(acked, 0.95);
  state.counters["ack_max_ms"] = percentile(acked, 1.0);
  state.counters["writes"] = static_cast<double>(acked.size());
  state.counters["writes_answered_share"] = acked.size() / std::max(1.0, double(sent));
  state.counters["errors"] = bystanderErrors + static_cast<double>(unanswered);
  state.counters["slow_sockets_open_at_end"] = attacked.value("slowOpenAtEnd", -1);
  state.counters["slow_sockets_closed"] = attacked.value("slowClosed", -1);
  state.counters["renew_p50_ms"] = percentile(renewals, 0.50);
  state.counters["renew_p95_ms"] = percentile(renewals, 0.95);
  state.counters["renewals"] = static_cast<double>(renewals.size());
  state.counters["renewals_answered_share"] =
      renewals.size() / std::max(1.0, double(renewals.size() + renewalsRefused));
  state.counters["signin_p50_ms"] = percentile(signIns, 0.50);
  state.counters["signin_p95_ms"] = percentile(signIns, 0.95);
  state.counters["signin_max_ms"] = percentile(signIns, 1.0);
  state.counters["signins"] = static_cast<double>(signIns.size());
  state.counters["signins_answered_share"] =
      signIns.size() / std::max(1.0, double(signIns.size() + signInsRefused));
  const ordered_json answers = attacked.value("answers", ordered_json::object());
  for (const auto& [what, count] : answers.items()) state.counters[what] = count.get<int>();
  state.counters["server_cpu_pct"] = 100.0 * (serverCpu() - cpuBefore) / (seconds + 3);
  state.counters["server_peak_rss_mib"] =
      peakRssMiB(server.process.pid()) + (second ? peakRssMiB(second->pid()) : 0);
}
// The arguments: how many addresses sign in; straight to one server (0) or through nginx (1).
BENCHMARK(BM_BystandersUnderHostileLoad)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

// The benches run in a child, so that a crash still stops the servers and the cluster.
int main(int argc, char** argv) {
  return meridale::bench::runGuarded("cloud_server_bench",
                                     [&] { return meridale::bench::runBenchmarks(argc, argv); });
}
