/*
 * Answers HTTP requests on a loopback port with one canned response and records what was asked.
 * Each connection gathers bytes in a buffer of its own until parse() finds a whole request there,
 * which is stored before the answer is written. This all runs from socket signals, so a test must
 * keep the event loop turning while it waits.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace meridale::test {

// An HTTP server on loopback that records each request and answers with the bytes it is given.
class LoopbackServer {
 public:
  struct Request {
    QByteArray requestLine;
    QList<std::pair<QByteArray, QByteArray>> headers;  // as received, in order
    QByteArray body;

    // The first match wins when a name repeats, and a missing header reads like an empty one.
    QByteArray header(const QByteArray& name) const {
      for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
      }
      return {};
    }
  };

  LoopbackServer() {
    // With no port given the system picks a free one, which origin() then reports.
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] { accept(); });
  }

  /// A complete answer with a body and, unless empty, a Content-Type.
  static QByteArray answer(int status, const QByteArray& reason, const QByteArray& contentType,
                           const QByteArray& body, const QByteArray& extraHeaders = {}) {
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    if (!contentType.isEmpty()) bytes += "Content-Type: " + contentType + "\r\n";
    // Extra headers must each end in CRLF, or the Content-Length line would run into them.
    bytes += extraHeaders;
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    bytes += "Connection: close\r\n\r\n" + body;
    return bytes;
  }

  QString origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
  }

  // Read when a request is complete, so a test can change it between requests.
  QByteArray response = answer(200, "OK", "application/json", R"({"ok":true})");
  bool silent = false;  // never answers
  std::vector<Request> requests;

 private:
  void accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        // TCP may deliver a request in pieces, so all bytes so far are parsed again on each
        // arrival.
        if (std::optional<Request> request = parse(*buffer)) {
          requests.push_back(*request);
          if (!silent) {
            socket->write(response);
            socket->disconnectFromHost();
          }
        }
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  static std::optional<Request> parse(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    Request request;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    request.requestLine = lines.value(0).trimmed();
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      const QByteArray name = lines[i].left(colon).trimmed();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      request.headers.append({name, value});
      if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    // With the blank line found at 60 and a Content-Length of 5, this waits for 60 + 4 + 5 = 69
    // bytes.
    if (bytes.size() < end + 4 + length) return std::nullopt;
    request.body = bytes.mid(end + 4, length);
    return request;
  }

  QTcpServer m_server;
};

}  // namespace meridale::test
