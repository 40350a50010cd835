#include "server/request_size_guard.h"

#include <QTimer>
#include <algorithm>
#include <cstring>

#include "server/cloud_protocol.h"

namespace meridale {

namespace {

constexpr qsizetype kMaxChunkLineBytes = 1024;
// How long, and how much, a refused request's remaining bytes are read and dropped.
constexpr int kLingerMs = 2000;
constexpr qint64 kMaxDroppedBytes = 64 * 1024 * 1024;

const char* reasonPhrase(int status) {
  switch (status) {
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Bad Request";
  }
}

QByteArray trimmedLine(const QByteArray& line) {
  QByteArray text = line;
  while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
  return text;
}

}  // namespace

RequestSizeGuard::RequestSizeGuard(QTcpSocket* socket, LimitFor limitFor, ConnectionLimits& limits)
    : QObject(socket),
      m_socket(socket),
      m_limitFor(std::move(limitFor)),
      m_limits(limits),
      m_peer(socket->peerAddress()),
      m_peerPort(socket->peerPort()),
      m_sinceMs(limits.nowMs()) {
  connect(m_socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::inspect);
  m_limits.track(this);
}

RequestSizeGuard::~RequestSizeGuard() {
  m_limits.untrack(this);
  m_limits.release(m_peer);
  if (m_device) m_limits.releaseDevice();
}

qint64 RequestSizeGuard::deadlineMs() const {
  const auto& options = m_limits.options();
  if (m_upgraded) return std::numeric_limits<qint64>::max();
  switch (m_stage) {
    case Stage::refused:
      return std::numeric_limits<qint64>::max();
    case Stage::head:
      // A connection's first request is due from its start, however slowly it trickles in.
      if (m_requests > 0 && m_pending.isEmpty()) return m_sinceMs + options.idleTimeoutMs;
      return m_sinceMs + options.headTimeoutMs;
    default:
      return m_sinceMs + options.bodyTimeoutMs;
  }
}

void RequestSizeGuard::expire() {
  const bool idle = m_stage == Stage::head && m_requests > 0 && m_pending.isEmpty();
  if (m_upgradeAsked) {
    // Passed on for a handshake that never finished: nothing else closes or frees it now.
    m_socket->abort();
    m_socket->deleteLater();
    return;
  }
  if (idle) {
    m_socket->disconnectFromHost();
    return;
  }
  m_limits.logClosed(m_peer, "its request did not arrive in time");
  m_stage = Stage::refused;
  m_socket->abort();
}

void RequestSizeGuard::handOver() { m_upgraded = true; }

bool RequestSizeGuard::admitAsDevice() {
  if (!m_device) m_device = m_limits.admitDevice(m_peer);
  return m_device;
}

void RequestSizeGuard::finishRequest() {
  ++m_requests;
  m_sinceMs = m_limits.nowMs();
  m_stage = Stage::head;
  m_bodyBytes = 0;
}

void RequestSizeGuard::followReader() {
  if (m_following) return;
  m_following = true;
  // Runs after the HTTP server's reader: what it left unread was seen here already.
  connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_seen = m_socket->bytesAvailable(); });
}

void RequestSizeGuard::inspect() {
  if (m_stage == Stage::refused) {
    drop();
    return;
  }
  // Only looked at, from where the last look ended: the HTTP server reads it after this.
  // Until the guard follows that reader, it takes the reader to leave nothing behind.
  const qint64 available = m_socket->bytesAvailable();
  if (!m_following) m_seen = 0;
  if (available > m_seen) {
    const QByteArray data = m_socket->peek(available);
    const qint64 from = m_seen;
    m_seen = available;
    feed(data.constData() + from, data.size() - from);
  } else {
    m_seen = available;
  }
}

bool RequestSizeGuard::takeLine(const char*& at, const char* end, qsizetype limit) {
  const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
  const char* stop = newline ? newline + 1 : end;
  // Never more than the limit is kept, however long the line claims to be.
  const qsizetype room = std::max<qsizetype>(0, limit + 1 - m_pending.size());
  m_pending.append(at, std::min<qsizetype>(stop - at, room));
  at = stop;
  return newline != nullptr;
}

bool RequestSizeGuard::feed(const char* data, qsizetype size) {
  const char* at = data;
  const char* end = data + size;
  while (at < end) {
    switch (m_stage) {
      case Stage::head: {
        // Empty lines before a request line are allowed and skipped.
        if (m_pending.isEmpty() && (*at == '\r' || *at == '\n')) {
          ++at;
          break;
        }
        // A next request on a kept connection is due from its first byte.
        if (m_pending.isEmpty() && m_requests > 0) m_sinceMs = m_limits.nowMs();
        const bool complete = takeLine(at, end, kMaxHeadBytes);
        if (m_pending.size() > kMaxHeadBytes) {
          refuse(431, "The request's headers are larger than allowed.");
          return false;
        }
        if (complete && (m_pending.endsWith("\n\r\n") || m_pending.endsWith("\n\n")) && !takeHead())
          return false;
        break;
      }
      case Stage::body:
      case Stage::chunkData: {
        const qint64 taken = std::min<qint64>(m_remaining, end - at);
        at += taken;
        m_remaining -= taken;
        if (m_remaining == 0) {
          if (m_stage == Stage::body)
            finishRequest();
          else
            m_stage = Stage::chunkEnd;
        }
        break;
      }
      case Stage::chunkSize: {
        const bool complete = takeLine(at, end, kMaxChunkLineBytes);
        if (m_pending.size() > kMaxChunkLineBytes) {
          refuse(400, "The request's length cannot be read.");
          return false;
        }
        if (!complete) break;
        QByteArray sizeText = trimmedLine(m_pending);
        m_pending.clear();
        if (const auto extension = sizeText.indexOf(';'); extension >= 0)
          sizeText.truncate(extension);
        bool ok = false;
        const qint64 chunk = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || chunk < 0) {
          refuse(400, "The request's length cannot be read.");
          return false;
        }
        if (chunk == 0) {
          m_stage = Stage::trailers;
          m_remaining = 0;
          break;
        }
        m_bodyBytes += chunk;
        if (m_bodyBytes > m_limit) {
          refuse(413, "The request is larger than allowed.");
          return false;
        }
        m_remaining = chunk;
        m_stage = Stage::chunkData;
        break;
      }
      case Stage::chunkEnd: {
        const bool complete = takeLine(at, end, kMaxChunkLineBytes);
        if (m_pending.size() > kMaxChunkLineBytes) {
          refuse(400, "The request's length cannot be read.");
          return false;
        }
        if (!complete) break;
        m_pending.clear();
        m_stage = Stage::chunkSize;
        break;
      }
      case Stage::trailers: {
        const bool complete = takeLine(at, end, kMaxHeadBytes);
        if (m_remaining + m_pending.size() > kMaxHeadBytes) {
          refuse(431, "The request's headers are larger than allowed.");
          return false;
        }
        if (!complete) break;
        const bool last = trimmedLine(m_pending).isEmpty();
        m_remaining += m_pending.size();
        m_pending.clear();
        if (last) finishRequest();
        break;
      }
      case Stage::refused:
        return false;
    }
  }
  return true;
}

bool RequestSizeGuard::takeHead() {
  const QList<QByteArray> lines = m_pending.split('\n');
  m_pending.clear();
  const QList<QByteArray> requestLine = trimmedLine(lines.value(0)).split(' ');
  QByteArray path = requestLine.value(1);
  if (const auto query = path.indexOf('?'); query >= 0) path.truncate(query);
  bool chunked = false;
  bool encoded = false;
  bool upgrade = false;
  bool connectionUpgrade = false;
  m_clientAddress.clear();
  qint64 length = -1;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = trimmedLine(lines[i]);
    const auto colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "transfer-encoding") {
      encoded = true;
      chunked = chunked || value.toLower().contains("chunked");
    } else if (name == "upgrade") {
      upgrade = value.compare("websocket", Qt::CaseInsensitive) == 0;
    } else if (name == "connection") {
      connectionUpgrade = value.toLower().contains("upgrade");
    } else if (name == "x-real-ip") {
      m_clientAddress = value.left(64);
    } else if (name == "content-length") {
      bool ok = false;
      const qint64 declared = value.toLongLong(&ok);
      // Two lengths that disagree would let the two readers split the stream differently.
      const bool digitsOnly =
          !value.isEmpty() &&
          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (!ok || !digitsOnly || (length >= 0 && declared != length)) {
        refuse(400, "The request's length cannot be read.");
        return false;
      }
      length = declared;
    }
  }
  // Both framings at once let a proxy and this server split the stream apart (smuggling):
  // refused and the connection closed, never one of them chosen.
  if (encoded && length >= 0) {
    refuse(400, "The request has both a length and a transfer encoding.");
    return false;
  }
  // Only a header, until the WebSocket server answers 101: the deadlines hold meanwhile.
  m_upgradeAsked = upgrade && connectionUpgrade;
  m_limit = m_limitFor(path);
  m_bodyBytes = 0;
  m_sinceMs = m_limits.nowMs();
  if (chunked) {
    m_stage = Stage::chunkSize;
    return true;
  }
  if (length > m_limit) {
    refuse(413, "The request is larger than allowed.");
    return false;
  }
  m_remaining = std::max<qint64>(0, length);
  if (m_remaining > 0)
    m_stage = Stage::body;
  else
    finishRequest();
  return true;
}

void RequestSizeGuard::drop() {
  // Read and let go, so the HTTP server never holds the request: its read transaction is
  // ended too, or it would keep every byte read since it began.
  m_dropped += m_socket->readAll().size();
  if (m_socket->isTransactionStarted()) m_socket->commitTransaction();
  if (m_dropped > kMaxDroppedBytes) m_socket->abort();
}

void RequestSizeGuard::refuse(int status, const char* reason) {
  m_stage = Stage::refused;
  drop();
  const QByteArray body = QByteArray::fromStdString(
      cloud_protocol::errorBody(DocumentStoreError::kInvalidArgument, reason).dump());
  QByteArray response =
      "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  m_socket->write(response);
  // Read on (and dropped) a while before closing: a client still sending its body would
  // otherwise lose the answer to a reset.
  QTimer::singleShot(kLingerMs, m_socket, &QTcpSocket::disconnectFromHost);
}

}  // namespace meridale
