#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace meridale {

/// Raw requests to a cloud server, as any client (or attacker) could send them.
struct HttpAnswer {
  int status = 0;
  nlohmann::ordered_json body;
  std::string errorCode() const {
    return body.is_object() && body.contains("error") ? body["error"].value("code", "") : "";
  }
};

/// Reads one answer from `socket`: its head and the body its head declares; what arrived
/// when `ms` passed otherwise.
inline QByteArray readAnswer(QTcpSocket& socket, int ms) {
  QByteArray answer;
  (void)QTest::qWaitFor(
      [&] {
        answer += socket.readAll();
        const auto headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0) return false;
        const QByteArray head = answer.left(headEnd).toLower();
        const auto at = head.indexOf("content-length:");
        const qint64 length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        return answer.size() >= headEnd + 4 + length;
      },
      ms);
  return answer;
}

/// POSTs `body` to `path` over `socket`, an open connection that stays open for more.
inline HttpAnswer postOn(QTcpSocket& socket, const std::string& path,
                         const nlohmann::ordered_json& body) {
  const QByteArray content = QByteArray::fromStdString(body.dump());
  socket.write("POST " + QByteArray::fromStdString(path) +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: " +
               QByteArray::number(content.size()) + "\r\n\r\n" + content);
  const QByteArray answer = readAnswer(socket, 20'000);
  HttpAnswer parsed;
  parsed.status = answer.mid(answer.indexOf(' ') + 1, 3).toInt();
  parsed.body = nlohmann::ordered_json::parse(
      answer.mid(answer.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
  return parsed;
}

/// POSTs `body` to `path` of the server at `base` ("http://127.0.0.1:8787", "https://…").
inline HttpAnswer postRaw(const QUrl& base, const std::string& path, const QByteArray& body,
                          const std::string& token = {}) {
  QNetworkAccessManager network;
  QUrl url = base;
  url.setPath(QString::fromStdString(path));
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  if (!token.empty()) request.setRawHeader("Authorization", QByteArray("Bearer ") + token.c_str());
  QNetworkReply* reply = network.post(request, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
  loop.exec();
  HttpAnswer answer;
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  answer.body = nlohmann::ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
  reply->deleteLater();
  return answer;
}

inline QUrl loopbackServer(quint16 port) {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

inline HttpAnswer postRaw(quint16 port, const std::string& path, const QByteArray& body,
                          const std::string& token = {}) {
  return postRaw(loopbackServer(port), path, body, token);
}

inline HttpAnswer post(const QUrl& base, const std::string& path,
                       const nlohmann::ordered_json& body, const std::string& token = {}) {
  return postRaw(base, path, QByteArray::fromStdString(body.dump()), token);
}

inline HttpAnswer post(quint16 port, const std::string& path, const nlohmann::ordered_json& body,
                       const std::string& token = {}) {
  return post(loopbackServer(port), path, body, token);
}

/// One device's WebSocket; every message it receives waits in `inbox`.
class TestDevice {
 public:
  /// Connects; a `realIp` is sent as the X-Real-IP header a proxy would add.
  explicit TestDevice(quint16 port, const QByteArray& realIp = {}) {
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      m_inbox.push_back(nlohmann::ordered_json::parse(text.toStdString()));
    });
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/device").arg(port)));
    if (!realIp.isEmpty()) request.setRawHeader("X-Real-IP", realIp);
    m_socket.open(request);
    QEventLoop loop;
    QObject::connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&m_socket, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    if (m_socket.state() != QAbstractSocket::ConnectedState) loop.exec();
  }

  bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
  /// Waits up to `ms` for the server to close the socket; its close code, or none.
  std::optional<int> closedByServer(int ms = 10'000) {
    (void)QTest::qWaitFor([this] { return !connected(); }, ms);
    if (connected()) return std::nullopt;
    return int(m_socket.closeCode());
  }
  void send(const nlohmann::ordered_json& message) {
    m_socket.sendTextMessage(QString::fromStdString(message.dump()));
  }
  void sendText(const QString& text) { m_socket.sendTextMessage(text); }
  /// The next message of `type` (earlier ones of other types are dropped); none after `ms`.
  std::optional<nlohmann::ordered_json> next(const std::string& type, int ms = 10'000) {
    return next(
        [&](const nlohmann::ordered_json& message) { return message.value("type", "") == type; },
        ms);
  }
  /// The next message `wanted` takes (earlier ones are dropped); none after `ms`.
  std::optional<nlohmann::ordered_json> next(
      const std::function<bool(const nlohmann::ordered_json&)>& wanted, int ms = 10'000) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(ms);
    while (true) {
      while (!m_inbox.empty()) {
        auto message = std::move(m_inbox.front());
        m_inbox.pop_front();
        if (wanted(message)) return message;
      }
      if (!deadline.isActive() || !connected()) return std::nullopt;
      QTimer tick;
      QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
      tick.start(5);
      loop.exec();
    }
  }
  /// Says hello with `token` and waits for "ready".
  bool hello(const std::string& token, const std::string& clientId = "device-1") {
    send({{"type", "hello"}, {"token", token}, {"clientId", clientId}});
    return next("ready").has_value();
  }

 private:
  QWebSocket m_socket;
  std::deque<nlohmann::ordered_json> m_inbox;
};

}  // namespace meridale
