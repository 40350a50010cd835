// The attackers of the cloud server's hostile-load bench, in a process (and session) of their
// own, as attackers are on machines of their own: their answers and TLS handshakes take none of
// the bystanders' CPU share. It reads what to attack from its standard input as JSON:
//   {"port", "tls", "ca" (PEM text, for tls), "seconds", "flooders", "slowSockets",
//    "hoarders": [[uid, token]...], "poisoners": [[uid, token, address]...]}
// prints "ready" once its device sockets are open, attacks for "seconds", and prints what it
// was answered as one JSON line: {"answers": {what: count}, "slowClosed", "slowOpenAtEnd"}.
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/cloud_clients.h"

namespace {

using meridale::bench::BenchFront;
using nlohmann::ordered_json;

int attack(const ordered_json& plan) {
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  const bool tls = plan.value("tls", false);
  if (tls) ssl.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(plan["ca"])));
  const BenchFront front{.port = quint16(plan["port"].get<int>()), .ssl = tls ? &ssl : nullptr};
  const int flooders = plan["flooders"], slowSockets = plan["slowSockets"];
  const auto hoarders = plan["hoarders"].get<std::vector<std::vector<std::string>>>();
  const auto poisonerPlan = plan["poisoners"].get<std::vector<std::vector<std::string>>>();

  bool attacking = true;
  std::map<std::string, int> answers;
  // Each attacker sends from an address of its own, on connections of its own: one client's
  // few connections would hold every request back behind the slowest.
  std::vector<std::unique_ptr<QNetworkAccessManager>> networks;
  for (size_t i = 0; i < flooders + hoarders.size(); ++i)
    networks.push_back(std::make_unique<QNetworkAccessManager>());
  // An attacker's next request waits on its own network, so none is left queued once the
  // networks have gone.
  const auto postAsync = [&](const std::string& path, const ordered_json& body,
                             const std::string& token, int attacker, int afterMs,
                             std::function<void()> again) {
    QNetworkReply* reply = networks[attacker]->post(
        front.request(QString::fromStdString(path),
                      QStringLiteral("10.2.0.%1").arg(attacker + 1).toLatin1(), token),
        QByteArray::fromStdString(body.dump()));
    QObject::connect(reply, &QNetworkReply::finished, [&, reply, path, attacker, afterMs, again] {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      ++answers[path + " " + std::to_string(status)];
      reply->deleteLater();
      if (attacking)
        QTimer::singleShot(afterMs, networks[attacker].get(), [&, again] {
          if (attacking) again();
        });
    });
  };
  // Sign-ins from many addresses, each at its allowance (30 a minute): every one is hashed.
  std::function<void(int)> flood = [&](int i) {
    postAsync("/v1/auth/signIn",
              {{"email", "x" + std::to_string(std::rand()) + "@example.org"},
               {"password", "guess-guess"}},
              {}, i, 2000, [&, i] { flood(i); });
  };
  // Huge queries: everything, past the answer limit, over and over.
  std::function<void(int)> hugeQuery = [&](int i) {
    postAsync("/v1/documents/query",
              {{"query",
                {{"collection", "reminders"},
                 {"filters", {{{"field", "userId"}, {"op", "=="}, {"value", hoarders[i][0]}}}}}}},
              hoarders[i][1], flooders + i, 50, [&, i] { hugeQuery(i); });
  };
  // Slow sockets: a request line and one header, then nothing; from 200 loopback addresses,
  // each opened again once the server (or nginx) closes it. Through TLS they first finish
  // their handshake, as a client would.
  std::vector<std::unique_ptr<QTcpSocket>> slow;
  int slowClosed = 0;
  std::function<void(QTcpSocket*, int)> connectSlow = [&](QTcpSocket* socket, int i) {
    socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(i % 200 + 1)));
    if (tls)
      static_cast<QSslSocket*>(socket)->connectToHostEncrypted("127.0.0.1", front.port);
    else
      socket->connectToHost(QHostAddress::LocalHost, front.port);
    socket->write("POST /v1/documents/get HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  };
  const auto openSlow = [&] {
    const int i = int(slow.size());
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
      auto secure = std::make_unique<QSslSocket>();
      secure->setSslConfiguration(ssl);
      socket = std::move(secure);
    } else {
      socket = std::make_unique<QTcpSocket>();
    }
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
  for (size_t i = 0; i < poisonerPlan.size(); ++i) {
    const std::vector<std::string>& poisoner = poisonerPlan[i];
    poisoners.push_back(front.openDevice(poisoner[1], "poison-" + std::to_string(i),
                                         QByteArray::fromStdString(poisoner[2])));
    if (!poisoners.back()) {
      std::fprintf(stderr, "hostile_clients: a poisoner could not connect\n");
      return 1;
    }
    QObject::connect(
        poisoners.back().get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
          if (text.contains("\"ack\""))
            ++answers[text.contains("\"error\"") ? "poison refused" : "poison applied"];
        });
  }
  long long poisonSequence = 0;
  QTimer poison;
  QObject::connect(&poison, &QTimer::timeout, [&] {
    // Text jsonb cannot hold, on a path the rules allow, and an id past the index's limit.
    ++poisonSequence;
    for (size_t i = 0; i < poisoners.size(); ++i) {
      const std::string& uid = poisonerPlan[i][0];
      poisoners[i]->sendTextMessage(QString::fromStdString(
          ordered_json{{"type", "write"},
                       {"sequence", poisonSequence},
                       {"write",
                        {{"kind", "set"},
                         {"collection", poisonSequence % 2 ? "accounts" : "entities"},
                         {"id", poisonSequence % 2 ? uid : std::string(20'000, 'p')},
                         {"data", {{"name", std::string(8, '\0')}, {"owner", uid}}}}}}
              .dump()));
    }
  });

  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0; i < flooders; ++i)
    QTimer::singleShot(2000 * i / flooders, networks[i].get(), [&, i] { flood(i); });
  for (size_t i = 0; i < hoarders.size(); ++i) hugeQuery(int(i));
  for (int i = 0; i < slowSockets; ++i) openSlow();
  poison.start(100);
  meridale::bench::runEventsFor(plan["seconds"].get<int>() * 1000);
  attacking = false;
  poison.stop();
  // The last answers, counted as the bystanders' last are.
  meridale::bench::runEventsFor(3000);

  int slowOpenAtEnd = 0;
  for (const auto& socket : slow)
    slowOpenAtEnd += socket->state() == QAbstractSocket::ConnectedState;
  std::printf("%s\n", ordered_json{{"answers", answers},
                                   {"slowClosed", slowClosed},
                                   {"slowOpenAtEnd", slowOpenAtEnd}}
                          .dump()
                          .c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
  const auto plan = ordered_json::parse(input, nullptr, false);
  if (!plan.is_object()) {
    std::fprintf(stderr, "hostile_clients: the plan on standard input is not JSON\n");
    return 2;
  }
  try {
    return attack(plan);
  } catch (const ordered_json::exception& error) {
    std::fprintf(stderr, "hostile_clients: the plan lacks a field: %s\n", error.what());
    return 2;
  }
}
