#include "platform/document_store/remote_device_connection.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace meridale {
namespace {

// A device socket that accepts every hello and then answers with something unreadable.
struct CorruptServer {
  CorruptServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      while (QWebSocket* socket = server.nextPendingConnection()) {
        ++connections;
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket] {
          socket->sendTextMessage(R"({"type":"ready","uid":"u1"})");
          socket->sendTextMessage("{");
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QWebSocketServer server{"corrupt", QWebSocketServer::NonSecureMode};
  int connections = 0;
};

// Each socket reaches "ready" before the fault, which must not make the retries eager again.
TEST(RemoteDeviceConnectionTest, ProtocolErrorsBackOffLikeRefusedConnections) {
  CorruptServer corrupt;
  QUrl address("http://127.0.0.1");
  address.setPort(corrupt.server.serverPort());
  RemoteDeviceConnection connection({
      .server = address,
      .currentUid = [] { return std::optional<std::string>("u1"); },
      .idToken = [](bool) -> QCoro::Task<std::optional<std::string>> { co_return "token"; },
      .clientId = "c1",
      .firstRetryMs = 20,
      .maxRetryMs = 10'000,
  });
  // Back-off ceilings of 40, 80, 160 … ms take about eight sockets in three seconds; retrying
  // at the first delay each time would take well over a hundred.
  QTest::qWait(3000);
  EXPECT_GE(corrupt.connections, 3);
  EXPECT_LE(corrupt.connections, 12);
}

}  // namespace
}  // namespace meridale
