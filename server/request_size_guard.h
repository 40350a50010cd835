#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <limits>

#include "server/connection_limits.h"

namespace meridale {

/// Watches the HTTP requests arriving on one connection as the bytes come, before the HTTP
/// server buffers them: a request whose head, declared length or chunked body passes its
/// limit is answered with the server's error shape (431, 413; 400 for a length that cannot
/// be read) and the connection closed shortly after. A socket handed to the WebSocket
/// server loses its connections, this guard's too, and has that server's message limits.
/// It also counts the connection in `ConnectionLimits` for as long as the socket lives, and
/// tells it when the request under way is due.
class RequestSizeGuard : public QObject {
  Q_OBJECT

 public:
  /// The most body bytes a request for `path` may carry.
  using LimitFor = std::function<qint64(const QByteArray& path)>;

  /// Largest request line and headers taken.
  static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

  /// Watches `socket` (and lives as its child), which `limits` admitted; connect it before
  /// anything else reads it.
  RequestSizeGuard(QTcpSocket* socket, LimitFor limitFor, ConnectionLimits& limits);
  ~RequestSizeGuard() override;
  /// Tells the guard the socket's reader is connected now, so it can learn after each read
  /// how much was left unread.
  void followReader();

  /// When the connection is closed unless its request (or a next one) has come by then.
  qint64 deadlineMs() const;
  /// Closes the connection, past its deadline.
  void expire();
  /// The WebSocket server took the socket (its 101 went out): from now on that server's
  /// deadlines hold, not this guard's.
  void handOver();
  /// Counts the connection as a device socket until it closes; false when the device
  /// sockets hold all the connections they may.
  bool admitAsDevice();

  const QHostAddress& peer() const { return m_peer; }
  /// The X-Real-IP header of the last request, for the server to take when its peer is a
  /// trusted proxy.
  const QByteArray& clientAddressHeader() const { return m_clientAddress; }
  quint16 peerPort() const { return m_peerPort; }

 private:
  enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailers, refused };

  void inspect();
  // Follows `data` through the request stream; false once the request is refused.
  bool feed(const char* data, qsizetype size);
  bool takeHead();
  // One request has come whole: the connection is idle until the next one starts.
  void finishRequest();
  bool takeLine(const char*& at, const char* end, qsizetype limit);
  void refuse(int status, const char* reason);
  void drop();

  QTcpSocket* m_socket;
  LimitFor m_limitFor;
  ConnectionLimits& m_limits;
  const QHostAddress m_peer;
  const quint16 m_peerPort;
  // When the current stage began, on the limits' clock.
  qint64 m_sinceMs = 0;
  int m_requests = 0;
  // Asked for a WebSocket: the HTTP server passes such a socket on, and drops it then.
  bool m_upgradeAsked = false;
  // Handed to the WebSocket server, which has its own message deadlines.
  bool m_upgraded = false;
  // Counted as a device socket.
  bool m_device = false;
  QByteArray m_clientAddress;
  Stage m_stage = Stage::head;
  QByteArray m_pending;
  qint64 m_remaining = 0;
  qint64 m_bodyBytes = 0;
  qint64 m_limit = 0;
  qint64 m_dropped = 0;
  // Bytes at the front of the socket's buffer already inspected.
  qint64 m_seen = 0;
  bool m_following = false;
};

/// A listening server whose every connection is watched by a `RequestSizeGuard`; `Base`
/// is `QTcpServer` or `QSslServer`.
template <class Base>
class SizeGuardedServer : public Base {
 public:
  SizeGuardedServer(RequestSizeGuard::LimitFor limitFor, ConnectionLimits& limits,
                    QObject* parent = nullptr)
      : Base(parent), m_limitFor(std::move(limitFor)), m_limits(limits) {}

  QTcpSocket* nextPendingConnection() override {
    // The HTTP server takes sockets from here until none is left, connecting its reader to
    // each before it asks again.
    if (m_last) m_last->followReader();
    m_last = nullptr;
    while (QTcpSocket* socket = Base::nextPendingConnection()) {
      // Past a limit the connection is closed at once, before a byte of it is read.
      if (!m_limits.admit(socket->peerAddress())) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      // Connected before that reader, so the guard sees the bytes first.
      m_last = new RequestSizeGuard(socket, m_limitFor, m_limits);
      return socket;
    }
    return nullptr;
  }

 private:
  RequestSizeGuard::LimitFor m_limitFor;
  ConnectionLimits& m_limits;
  QPointer<RequestSizeGuard> m_last;
};

}  // namespace meridale
