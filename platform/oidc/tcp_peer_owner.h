#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <optional>

class QTcpSocket;

namespace meridale {

/// Which local user owns the other end of a loopback TCP connection, as the kernel lists
/// its sockets in /proc/net/tcp and /proc/net/tcp6.
namespace tcp_peer_owner {

/// One end of a connection.
struct Endpoint {
  QHostAddress address;
  quint16 port = 0;
};

/// The uid of the socket in `table` (the text of /proc/net/tcp or tcp6) whose own end is
/// `peer` and whose far end is `local`; none when the table lists no such socket.
std::optional<uint> ownerIn(const QByteArray& table, const Endpoint& peer, const Endpoint& local);

/// The uid owning the far end of `socket`, an accepted loopback connection; none when the
/// kernel's tables do not list it or cannot be read.
std::optional<uint> ownerOf(const QTcpSocket& socket);

}  // namespace tcp_peer_owner
}  // namespace meridale
