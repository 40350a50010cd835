#include "platform/document_store/remote_device_connection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include "platform/document_store/remote_document_store.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

constexpr const char* kReady = R"({"type":"ready","uid":"u1"})";

// A device socket that answers every hello with `answers`.
struct FaultyServer {
  explicit FaultyServer(QStringList answers) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this, answers] {
      while (QWebSocket* socket = server.nextPendingConnection()) {
        ++connections;
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket, answers] {
          for (const QString& answer : answers) socket->sendTextMessage(answer);
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QUrl address() {
    QUrl url("http://127.0.0.1");
    url.setPort(server.serverPort());
    return url;
  }
  QWebSocketServer server{"faulty", QWebSocketServer::NonSecureMode};
  int connections = 0;
};

// Each socket reaches "ready" before the fault, which must not make the retries eager again.
TEST(RemoteDeviceConnectionTest, FaultsAfterReadyBackOffLikeRefusedConnections) {
  const struct {
    const char* name;
    QStringList answers;
  } cases[] = {
      {"an answer that is no JSON", {kReady, "{"}},
      {"an answer of the wrong shape", {kReady, R"({"type":7})"}},
      {"a server that cannot serve now",
       {kReady,
        R"({"type":"error","code":"unavailable","message":"The server is busy; try again shortly."})"}},
      {"a hello accepted as another user", {R"({"type":"ready","uid":"u2"})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyServer faulty(c.answers);
    QTemporaryDir dir{test::tempRoot() + "/device-connection-XXXXXX"};
    RemoteDocumentStore store({
        .server = faulty.address(),
        .currentUid = [] { return std::optional<std::string>("u1"); },
        .idToken = [](bool) -> QCoro::Task<std::optional<std::string>> { co_return "token"; },
        .clientDatabasePath = dir.path() + "/client.sqlite",
        .firstRetryMs = 10,
        .maxRetryMs = 10'000,
    });
    // Back-off ceilings of 20, 40, 80 … ms take about seven sockets in one and a half seconds;
    // retrying at the first delay each time would take well over a hundred.
    QTest::qWait(1500);
    EXPECT_GE(faulty.connections, 3);
    EXPECT_LE(faulty.connections, 12);
  }
}

}  // namespace
}  // namespace meridale
