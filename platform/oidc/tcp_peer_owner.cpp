#include "platform/oidc/tcp_peer_owner.h"

#include <QFile>
#include <QList>
#include <QTcpSocket>
#include <cstring>

namespace meridale::tcp_peer_owner {

namespace {

constexpr int kLocalField = 1;
constexpr int kRemoteField = 2;
constexpr int kUidField = 7;

// "0100007F:1F90": the address as the kernel keeps it (each 32-bit word of the network-order
// bytes printed in this machine's byte order), then the port.
std::optional<Endpoint> parseEndpoint(const QByteArray& text) {
  const qsizetype colon = text.indexOf(':');
  if (colon < 0) return std::nullopt;
  const QByteArray address = text.left(colon);
  bool portOk = false;
  const uint port = text.mid(colon + 1).toUInt(&portOk, 16);
  if (!portOk || port > 0xffff || (address.size() != 8 && address.size() != 32))
    return std::nullopt;
  quint8 bytes[16] = {};
  for (qsizetype word = 0; word * 8 < address.size(); ++word) {
    bool ok = false;
    const quint32 value = address.mid(word * 8, 8).toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    std::memcpy(bytes + word * 4, &value, 4);
  }
  Endpoint endpoint{.port = quint16(port)};
  if (address.size() == 8)
    endpoint.address = QHostAddress(quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 |
                                    quint32(bytes[2]) << 8 | quint32(bytes[3]));
  else
    endpoint.address = QHostAddress(bytes);
  return endpoint;
}

bool same(const Endpoint& a, const Endpoint& b) {
  return a.port == b.port && a.address.isEqual(b.address, QHostAddress::ConvertV4MappedToIPv4);
}

}  // namespace

std::optional<uint> ownerIn(const QByteArray& table, const Endpoint& peer, const Endpoint& local) {
  const QList<QByteArray> lines = table.split('\n');
  // The first line names the columns.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].simplified().split(' ');
    if (fields.size() <= kUidField) continue;
    const auto own = parseEndpoint(fields[kLocalField]);
    const auto far = parseEndpoint(fields[kRemoteField]);
    if (!own || !far || !same(*own, peer) || !same(*far, local)) continue;
    bool ok = false;
    const uint uid = fields[kUidField].toUInt(&ok);
    if (ok) return uid;
  }
  return std::nullopt;
}

std::optional<uint> ownerOf(const QTcpSocket& socket) {
  const Endpoint peer{socket.peerAddress(), socket.peerPort()};
  const Endpoint local{socket.localAddress(), socket.localPort()};
  // A client may reach an IPv4 listener from an IPv6 socket: then it is listed in tcp6.
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) continue;
    if (const auto owner = ownerIn(file.readAll(), peer, local)) return owner;
  }
  return std::nullopt;
}

}  // namespace meridale::tcp_peer_owner
