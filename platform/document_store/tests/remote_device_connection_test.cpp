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

// A device socket that accepts every hello and then sends `answer`.
struct FaultyServer {
  explicit FaultyServer(QString answer) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this, answer] {
      while (QWebSocket* socket = server.nextPendingConnection()) {
        ++connections;
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket, answer] {
          socket->sendTextMessage(R"({"type":"ready","uid":"u1"})");
          socket->sendTextMessage(answer);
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
    QString answer;
  } cases[] = {
      {"an answer that is no JSON", "{"},
      {"an answer of the wrong shape", R"({"type":7})"},
      {"a server that cannot serve now",
       R"({"type":"error","code":"unavailable","message":"The server is busy; try again shortly."})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyServer faulty(c.answer);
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
