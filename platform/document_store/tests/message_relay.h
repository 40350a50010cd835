#pragma once

#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace meridale::test {

/// A WebSocket relay on loopback in front of a server's device socket. Every server message
/// passes through `tamper`, which may change it or drop it (none); what the devices send is
/// kept in `sent` and forwarded as it is.
class MessageRelay : public QObject {
 public:
  using Tamper = std::function<std::optional<QString>(const QString&)>;

  explicit MessageRelay(quint16 target)
      : m_target(target), m_server("relay", QWebSocketServer::NonSecureMode) {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this] { accept(); });
  }

  quint16 port() const { return m_server.serverPort(); }
  void setTamper(Tamper tamper) { m_tamper = std::move(tamper); }
  int connections() const { return m_connections; }
  /// Every message the devices sent, in order.
  std::vector<QString> sent;
  /// Every message the server sent, before tampering.
  std::vector<QString> answered;

 private:
  void accept() {
    while (QWebSocket* device = m_server.nextPendingConnection()) {
      ++m_connections;
      device->setParent(this);
      auto* upstream = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
      auto waiting = std::make_shared<std::vector<QString>>();
      QPointer<QWebSocket> up(upstream), down(device);
      QObject::connect(device, &QWebSocket::textMessageReceived, this,
                       [this, up, waiting](const QString& text) {
                         sent.push_back(text);
                         if (!up) return;
                         if (up->state() == QAbstractSocket::ConnectedState && up->isValid())
                           up->sendTextMessage(text);
                         else
                           waiting->push_back(text);
                       });
      QObject::connect(upstream, &QWebSocket::connected, this, [up, waiting] {
        for (const QString& text : *waiting) up->sendTextMessage(text);
        waiting->clear();
      });
      QObject::connect(upstream, &QWebSocket::textMessageReceived, this,
                       [this, down](const QString& text) {
                         answered.push_back(text);
                         const auto passed = m_tamper ? m_tamper(text) : text;
                         if (down && down->isValid() && passed) down->sendTextMessage(*passed);
                       });
      QObject::connect(device, &QWebSocket::disconnected, this, [up, down] {
        if (up) up->abort();
        if (down) down->deleteLater();
      });
      QObject::connect(upstream, &QWebSocket::disconnected, this, [up, down] {
        if (down) down->close();
        if (up) up->deleteLater();
      });
      upstream->open(QUrl(QString("ws://127.0.0.1:%1/v1/device").arg(m_target)));
    }
  }

  quint16 m_target;
  QWebSocketServer m_server;
  Tamper m_tamper;
  int m_connections = 0;
};

}  // namespace meridale::test
