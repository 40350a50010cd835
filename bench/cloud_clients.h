#pragma once

// What the cloud server benchmarks' clients share, in the bench and in the attackers' own
// process: the event loop's waits, device sockets, and where requests go.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace meridale::bench {

using ordered_json = nlohmann::ordered_json;

// Runs the event loop for `ms` without spinning.
inline void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Opens a device socket at `where` (trusting `ssl`'s certificates for wss), says hello and
// waits for "ready".
inline std::unique_ptr<QWebSocket> openDevice(const QNetworkRequest& where,
                                              const std::string& token, const std::string& clientId,
                                              const QSslConfiguration* ssl = nullptr) {
  auto socket = std::make_unique<QWebSocket>();
  if (ssl) socket->setSslConfiguration(*ssl);
  bool ready = false;
  QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                   [&ready](const QString& text) { ready = ready || text.contains("\"ready\""); });
  QObject::connect(socket.get(), &QWebSocket::connected, [&] {
    socket->sendTextMessage(QString::fromStdString(
        ordered_json{{"type", "hello"}, {"token", token}, {"clientId", clientId}}.dump()));
  });
  socket->open(where);
  QElapsedTimer waited;
  waited.start();
  while (!ready && waited.elapsed() < 10'000) runEventsFor(2);
  socket->disconnect();
  return ready ? std::move(socket) : nullptr;
}

/// Where a bench's measured clients send their requests: straight to a server, naming their
/// address in X-Real-IP as the proxy does, or to the nginx front, naming it in
/// X-Forwarded-For as its realip rule reads it (see NginxFront).
struct BenchFront {
  quint16 port = 0;
  const QSslConfiguration* ssl = nullptr;

  QNetworkRequest request(const QString& path, const QByteArray& source,
                          const std::string& token = {}, const char* scheme = "http") const {
    QNetworkRequest made(QUrl(QStringLiteral("%1%2://127.0.0.1:%3%4")
                                  .arg(QString::fromLatin1(scheme), ssl ? "s" : "")
                                  .arg(port)
                                  .arg(path)));
    made.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    made.setRawHeader(ssl ? "X-Forwarded-For" : "X-Real-IP", source);
    if (!token.empty()) made.setRawHeader("Authorization", QByteArray("Bearer ") + token.c_str());
    if (ssl) made.setSslConfiguration(*ssl);
    return made;
  }
  std::unique_ptr<QWebSocket> openDevice(const std::string& token, const std::string& clientId,
                                         const QByteArray& source) const {
    return bench::openDevice(request("/v1/device", source, {}, "ws"), token, clientId, ssl);
  }
};

}  // namespace meridale::bench
