#pragma once

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <vector>

namespace meridale::test {

/// A TCP proxy on loopback in front of a server, which delays what it forwards, cuts every
/// connection on demand and, while "down", refuses new ones.
class FaultProxy : public QObject {
 public:
  explicit FaultProxy(quint16 target) : m_target(target) {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
  }
  ~FaultProxy() override { cutAll(); }

  quint16 port() const { return m_server.serverPort(); }
  /// Every chunk waits this long each way (order is kept).
  void setDelayMs(int ms) { m_delayMs = ms; }
  /// While down, new connections are closed at once.
  void setDown(bool down) { m_down = down; }
  /// Ends every open connection, as a lost network would.
  void cutAll() {
    for (auto& pair : m_pairs) {
      if (pair.client) pair.client->abort();
      if (pair.upstream) pair.upstream->abort();
    }
    m_pairs.clear();
    ++m_cuts;
  }
  int cuts() const { return m_cuts; }

 private:
  struct Pair {
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
  };

  void accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
      client->setParent(this);
      if (m_down) {
        client->abort();
        client->deleteLater();
        continue;
      }
      auto* upstream = new QTcpSocket(this);
      // What the client sends before the server answers waits in the client socket.
      QObject::connect(upstream, &QTcpSocket::connected, this, [this, client, upstream] {
        forward(client, upstream);
        if (client->bytesAvailable() > 0) emit client->readyRead();
      });
      forward(upstream, client);
      upstream->connectToHost(QHostAddress::LocalHost, m_target);
      m_pairs.push_back({client, upstream});
    }
  }

  void forward(QTcpSocket* from, QTcpSocket* to) {
    QPointer<QTcpSocket> target(to);
    QObject::connect(from, &QTcpSocket::readyRead, this, [this, from, target] {
      const QByteArray bytes = from->readAll();
      if (m_delayMs <= 0) {
        if (target) target->write(bytes);
        return;
      }
      QTimer::singleShot(m_delayMs, this, [target, bytes] {
        if (target) target->write(bytes);
      });
    });
    QObject::connect(from, &QTcpSocket::disconnected, this, [target] {
      if (target) target->disconnectFromHost();
    });
  }

  QTcpServer m_server;
  quint16 m_target;
  int m_delayMs = 0;
  bool m_down = false;
  int m_cuts = 0;
  std::vector<Pair> m_pairs;
};

}  // namespace meridale::test
