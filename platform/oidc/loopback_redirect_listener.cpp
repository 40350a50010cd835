/*
 * Speaks just enough HTTP/1.1 on loopback to take one sign-in answer. `listen` has to succeed
 * before `redirectUri` and `startUrl` mean anything, since both contain the port. `accept` turns
 * away surplus connections and those of other users, and hands the rest to `serve`, which answers
 * a connection once: a redirect for the start page, the done page for the provider's answer, an
 * error status otherwise. The first answer with the right state sets `m_answered` and emits
 * `answered`; a refused request changes nothing, so the wait continues.
 */
#include "platform/oidc/loopback_redirect_listener.h"

#include <unistd.h>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include "packages/vell_logger/vell_logger.h"
#include "platform/cloud_rules/auth_crypto.h"
#include "platform/oidc/tcp_peer_owner.h"

namespace meridale {

namespace {

constexpr qsizetype kMaxRequestBytes = 8 * 1024;
constexpr int kMaxOpenConnections = 16;
constexpr std::chrono::seconds kRequestTimeout{10};

// Answers and closes the connection.
void answer(QTcpSocket* socket, int status, const char* reason, const QByteArray& extraHeaders = {},
            const QByteArray& body = {}) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
  head += "Content-Type: text/html; charset=utf-8\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  head += "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n";
  // Each extra header must bring its own CRLF, because the one added here is the blank line that
  // ends the head.
  socket->write(head + extraHeaders + "\r\n" + body);
  // Closes after the queued bytes are written, where `abort` would drop them.
  socket->disconnectFromHost();
}

}  // namespace

LoopbackRedirectListener::LoopbackRedirectListener(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_startPath("/start/" + AuthCrypto::randomToken()) {
  if (!m_options.peerOwner) m_options.peerOwner = tcp_peer_owner::ownerOf;
  connect(&m_server, &QTcpServer::newConnection, this, &LoopbackRedirectListener::accept);
}

LoopbackRedirectListener::~LoopbackRedirectListener() = default;

bool LoopbackRedirectListener::listen() {
  // 127.0.0.1 itself: an unspecified address would take answers from the network too.
  return m_server.isListening() || m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

// Stops new connections only; sockets already accepted are children of the listener and can still
// finish their answer.
void LoopbackRedirectListener::close() { m_server.close(); }

QString LoopbackRedirectListener::redirectUri() const {
  return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

QUrl LoopbackRedirectListener::startUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()) + QString::fromLatin1(m_startPath));
}

void LoopbackRedirectListener::accept() {
  while (QTcpSocket* socket = m_server.nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Pending sockets belong to `m_server` until `setParent` below, so this counts the ones
    // already admitted: with 16 open, the 17th is dropped unanswered.
    if (findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly).size() >= kMaxOpenConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    socket->setParent(this);
    // Looked up while the far end waits for its answer, so the kernel still lists it.
    const std::optional<uint> owner = m_options.peerOwner(*socket);
    // An empty optional differs from any uid, so an unknown owner takes this branch as well.
    if (owner != uint(::getuid())) {
      // Unreadable socket tables (a sandbox hiding them) refuse too: nobody could tell.
      VellLogger::warning<LoopbackRedirectListener>(
          owner ? "Refused a sign-in answer from another user's program"
                : "Refused a sign-in answer whose program could not be told");
      answer(socket, 403, "Forbidden");
      continue;
    }
    // A client that connects and stays silent would otherwise hold one of the 16 places. The
    // socket is the timer's context, so the call lapses once the socket is deleted.
    QTimer::singleShot(kRequestTimeout, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    // Bytes that arrived before `readyRead` was connected may raise no further signal.
    if (socket->bytesAvailable() > 0) serve(socket);
  }
}

void LoopbackRedirectListener::serve(QTcpSocket* socket) {
  if (socket->property("served").toBool()) return;
  // Peeking leaves the bytes buffered, so a request that arrives in pieces is seen from its start
  // on each call. Without a blank line in the first 8192 bytes it is refused with 431.
  const QByteArray received = socket->peek(kMaxRequestBytes);
  if (!received.contains("\r\n\r\n")) {
    if (received.size() >= kMaxRequestBytes) {
      socket->setProperty("served", true);
      answer(socket, 431, "Request Header Fields Too Large");
    }
    return;
  }
  socket->setProperty("served", true);
  const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
  if (requestLine.size() != 3 || requestLine[0] != "GET") {
    answer(socket, 405, "Method Not Allowed");
    return;
  }
  const QUrl target = QUrl::fromEncoded(requestLine[1]);
  // Until `setAuthorization` was called, the start path falls through to the 404 below. It may be
  // fetched repeatedly, as it does not touch `m_answered`.
  if (target.path(QUrl::FullyEncoded).toLatin1() == m_startPath && !m_authorization.isEmpty()) {
    answer(socket, 302, "Found", "Location: " + m_authorization.toEncoded() + "\r\n");
    return;
  }
  if (target.path() != QStringLiteral("/") || m_answered) {
    answer(socket, 404, "Not Found");
    return;
  }
  QVariantMap values;
  for (const auto& [key, value] : QUrlQuery(target).queryItems(QUrl::FullyDecoded))
    values.insert(key, value);
  // An answer of another attempt, or one a page slipped in, ends nothing: the real one may
  // still come.
  if (!AuthCrypto::constantTimeEquals(values.value("state").toString().toLatin1(),
                                      m_options.state)) {
    VellLogger::warning<LoopbackRedirectListener>(
        "Ignored a sign-in answer that belongs to another attempt");
    answer(socket, 400, "Bad Request");
    return;
  }
  // From here on a repeated redirect gets 404, so `answered` is emitted at most once.
  m_answered = true;
  const QByteArray page = "<!DOCTYPE html><meta charset=\"utf-8\"><title></title><p>" +
                          m_options.donePageText.toHtmlEscaped().toUtf8() + "</p>";
  answer(socket, 200, "OK", {}, page);
  emit answered(values);
}

}  // namespace meridale
