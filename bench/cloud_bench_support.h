#pragma once

// What the cloud server benchmarks share: the server processes on a cluster of their own, the
// devices and anonymous accounts they use, and the figures they take of the server.
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "bench/cloud_clients.h"
#include "server/tests/postgres_fixture.h"
#include "server/tests/server_process.h"

namespace meridale::bench {

inline void ensureCloudBenchApplication() {
  // Acknowledgements are measured on durable commits unless MERIDALE_PG_DURABLE=0 is set.
  if (!qEnvironmentVariableIsSet("MERIDALE_PG_DURABLE")) qputenv("MERIDALE_PG_DURABLE", "1");
  static int argc = 1;
  static char name[] = "cloud_server_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  (void)app;
}

inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// User plus system CPU time of `pid`, in seconds.
inline double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
  // Fields 14 and 15 of the whole line; the split starts at field 3.
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ::sysconf(_SC_CLK_TCK);
}

inline double peakRssMiB(qint64 pid) {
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
inline QByteArray deviceAddress(int n) {
  return QStringLiteral("10.1.%1.%2").arg(n / 250).arg(n % 250 + 1).toLatin1();
}

// The server's answer to an anonymous sign-up from `source`; discarded when unreadable.
inline ordered_json anonymousSignUp(quint16 port, const QByteArray& source) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/auth/anonymous").arg(port)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("X-Real-IP", source);
  QNetworkReply* reply = network.post(request, QByteArray("{}"));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  auto account = ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
  reply->deleteLater();
  return account;
}

// A new anonymous account signed up from `source`: its uid and identity token, both empty
// when the server refused it.
inline std::pair<std::string, std::string> signUpAnonymously(quint16 port,
                                                             const QByteArray& source) {
  const auto account = anonymousSignUp(port, source);
  if (!account.is_object() || !account.contains("user")) return {};
  return {account["user"]["uid"].get<std::string>(), account["idToken"].get<std::string>()};
}

// A new anonymous account's session token, signed up from `source`; empty when refused.
inline std::string sessionTokenFrom(quint16 port, const QByteArray& source) {
  const auto account = anonymousSignUp(port, source);
  return account.is_object() ? account.value("sessionToken", std::string()) : std::string();
}

// The servers run as a deployment runs them: apart from the clients, which here share their
// machine.
inline const ServerLaunch kServerLaunch{.ownSession = true};

// Trusts the bench's X-Real-IP, as behind the proxy.
inline const QStringList kBehindProxy{"--trusted-proxy", "127.0.0.1"};

struct BenchServer {
  explicit BenchServer(const QStringList& more = {})
      : databaseUrl(PostgresFixture::instance().createDatabase()),
        keyFile(ServerProcess::writeKeyFile(folder.path(), QByteArray(32, 'b'))),
        process(databaseUrl, keyFile, folder.path(), more, kServerLaunch) {}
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

inline ordered_json writeMessage(const std::string& uid, long long sequence) {
  return {{"type", "write"},
          {"sequence", sequence},
          {"write",
           {{"kind", "set"},
            {"collection", "accounts"},
            {"id", uid},
            {"data", {{"n", sequence}, {"name", "bench device"}}}}}};
}

inline std::unique_ptr<QWebSocket> openDevice(quint16 port, const std::string& token,
                                              const std::string& clientId) {
  return openDevice(QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/device").arg(port))),
                    token, clientId);
}

}  // namespace meridale::bench
