#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace meridale {

/// Watches the HTTP requests arriving on one connection as the bytes come, before the HTTP
/// server buffers them: a request whose head, declared length or chunked body passes its
/// limit is answered with the server's error shape (431, 413; 400 for a length that cannot
/// be read) and the connection closed shortly after. A socket handed to the WebSocket
/// server loses its connections, this guard's too, and has that server's message limits.
class RequestSizeGuard : public QObject {
  Q_OBJECT

 public:
  /// The most body bytes a request for `path` may carry.
  using LimitFor = std::function<qint64(const QByteArray& path)>;

  /// Largest request line and headers taken.
  static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

  /// Watches `socket` (and lives as its child); connect it before anything else reads it.
  RequestSizeGuard(QTcpSocket* socket, LimitFor limitFor);
  /// Tells the guard the socket's reader is connected now, so it can learn after each read
  /// how much was left unread.
  void followReader();

 private:
  enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailers, refused };

  void inspect();
  // Follows `data` through the request stream; false once the request is refused.
  bool feed(const char* data, qsizetype size);
  bool takeHead();
  bool takeLine(const char*& at, const char* end, qsizetype limit);
  void refuse(int status, const char* reason);
  void drop();

  QTcpSocket* m_socket;
  LimitFor m_limitFor;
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
  explicit SizeGuardedServer(RequestSizeGuard::LimitFor limitFor, QObject* parent = nullptr)
      : Base(parent), m_limitFor(std::move(limitFor)) {}

  QTcpSocket* nextPendingConnection() override {
    // The HTTP server takes sockets from here until none is left, connecting its reader to
    // each before it asks again.
    if (m_last) m_last->followReader();
    QTcpSocket* socket = Base::nextPendingConnection();
    // Connected before that reader, so the guard sees the bytes first.
    m_last = socket ? new RequestSizeGuard(socket, m_limitFor) : nullptr;
    return socket;
  }

 private:
  RequestSizeGuard::LimitFor m_limitFor;
  QPointer<RequestSizeGuard> m_last;
};

}  // namespace meridale
