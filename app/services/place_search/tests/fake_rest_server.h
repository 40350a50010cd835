/*
 * Runs a small HTTP server on a free loopback port inside the test's own event loop. Bytes from
 * each socket are gathered until a whole request is there, which is then recorded and answered at
 * once, after a delay, or not at all. Tests set the public fields first, run a client, and then
 * look at the recorded requests and the count of closed connections. Nothing is received or
 * answered unless the event loop runs.
 */
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <map>
#include <string>
#include <vector>

namespace meridale::test {

/// A loopback HTTP server standing in for a place-search backend: it records each request and
/// answers with `status` and `body`, or never answers while `stall` is set.
class FakeRestServer : public QObject {
 public:
  // One request split into its parts; path excludes the "?" and what follows it.
  struct Request {
    QByteArray method;
    QString path;
    /// The raw query, as it arrived.
    QByteArray query;
    // Names are stored in lower case, so look up "content-type", not "Content-Type". A repeated
    // header keeps its last value.
    std::map<QByteArray, QByteArray> headers;
    QByteArray body;

    /// A query argument decoded; empty when absent.
    QString argument(const QString& name) const {
      for (const auto& [key, value] :
           QUrlQuery(QString::fromLatin1(query)).queryItems(QUrl::FullyDecoded))
        if (key == name) return value;
      return {};
    }
    /// The arguments' names in order.
    QStringList argumentNames() const {
      // An unescaped "&" inside a value would show up here as an extra name.
      QStringList names;
      for (const auto& [key, value] : QUrlQuery(QString::fromLatin1(query)).queryItems())
        names << key;
      return names;
    }
    /// The last path segment, the procedure of an rpc call.
    QString procedure() const { return path.section('/', -1); }
  };

  FakeRestServer() {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
          ++closedConnections;
          socket->deleteLater();
        });
      }
    });
  }

  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
  quint16 port() const { return m_server.serverPort(); }

  // The answer fields are read when the answer is written, so a change made during delayMs still
  // affects it.
  int status = 200;
  QByteArray body = "[]";
  // Whole header lines, each ending in "\r\n", since they are inserted as they are.
  QByteArray extraHeaders;
  bool stall = false;
  /// Answers this long after a request arrived.
  int delayMs = 0;
  // In order of arrival, stalled ones included. A further request may move the elements, so take
  // references only once all have arrived.
  std::vector<Request> requests;
  // Counts closes from either side; while stalling, the server itself closes nothing.
  int closedConnections = 0;

 private:
  void read(QTcpSocket* socket) {
    // A request may arrive in several pieces, so this adds to what earlier calls left.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    const int mark = target.indexOf('?');
    request.path = QString::fromLatin1(mark < 0 ? target : target.left(mark));
    request.query = mark < 0 ? QByteArray() : target.mid(mark + 1);
    int length = 0;
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      request.headers[name] = value;
      if (name == "content-length") length = value.toInt();
    }
    // With headerEnd 100 and a content length of 20, the request is complete at 124 bytes; until
    // then the next readyRead parses it again from the start.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    requests.push_back(request);
    if (stall) return;
    if (delayMs > 0) {
      // The socket is the timer's context, so no answer is attempted once the socket is gone.
      QTimer::singleShot(delayMs, socket, [this, socket] { answer(socket); });
    } else {
      answer(socket);
    }
  }

  void answer(QTcpSocket* socket) {
    socket->write("HTTP/1.1 " + QByteArray::number(status) +
                  " X\r\nContent-Type: "
                  "application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n" + extraHeaders +
                  "Connection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
  }

  QTcpServer m_server;
  std::map<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace meridale::test
