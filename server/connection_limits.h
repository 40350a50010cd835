#pragma once

#include <QHostAddress>
#include <QString>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace meridale {

class RequestSizeGuard;

/// Descriptors kept back from the connections' share: database connections, files, logs.
constexpr quint64 kReservedDescriptors = 256;

/// The connections a process whose descriptor limit is `descriptorLimit` may hold, so that
/// `reserve` descriptors stay free for everything else; with a limit that small, half of it.
int connectionsForDescriptors(quint64 descriptorLimit, quint64 reserve = kReservedDescriptors);

/// How many connections the server holds and for how long: a total below the descriptor
/// limit (the rest stays for the database and files), a share per peer address, and
/// deadlines for a request's head, its body and an idle keep-alive connection, judged by
/// `sweep()` on the server's clock. An IPv6 peer's share is that of its /64, which one host
/// or household is given whole.
class ConnectionLimits {
 public:
  struct Options {
    /// Connections held at once, all peers together.
    int maxConnections = 4096;
    /// Connections held at once from one address; the trusted proxies are not limited.
    int maxPerPeer = 64;
    /// The last quarter of `maxConnections` is kept for peers holding fewer than this, so
    /// a few addresses that each take their whole share cannot leave none for the rest.
    int fewConnections = 4;
    /// A request's line and headers must arrive within this of the connection's start (or
    /// of their first byte, on a connection kept alive).
    qint64 headTimeoutMs = 10'000;
    /// A body must arrive within this of its head.
    qint64 bodyTimeoutMs = 120'000;
    /// A kept-alive connection with no request under way is closed after this.
    qint64 idleTimeoutMs = 60'000;
    std::set<QString> unlimitedPeers;
    std::function<qint64()> nowMs;
  };

  explicit ConnectionLimits(Options options);

  /// Counts a new connection from `peer`; false (and nothing counted) when it passes a limit.
  bool admit(const QHostAddress& peer);
  /// Forgets a connection `admit` counted.
  void release(const QHostAddress& peer);
  /// Counts an admitted connection from `peer` as a device socket too; false (nothing
  /// counted) when the device sockets hold all they may: the connections less the last
  /// quarter, which stays for requests however many devices connect.
  bool admitDevice(const QHostAddress& peer);
  /// Forgets a device socket `admitDevice` counted.
  void releaseDevice();

  void track(RequestSizeGuard* guard);
  void untrack(RequestSizeGuard* guard);
  /// The WebSocket server took the connection from `peer`:`port` (its handshake answered):
  /// its guard, or none when it is not known.
  RequestSizeGuard* handedOver(const QHostAddress& peer, quint16 port);
  /// Closes the connections past their deadlines, and logs the refusals of the last minute.
  void sweep();
  /// Logs that a connection from `peer` was closed for `why`: the first of a minute at once,
  /// the rest of that minute as one line of their count, per peer.
  void logClosed(const QHostAddress& peer, const char* why);

  qint64 nowMs() const;
  const Options& options() const { return m_options; }

 private:
  // Refusals and closings are logged once per peer a minute: the first at once, the rest
  // summed up.
  struct Refusals {
    qint64 sinceMs = 0;
    int unlogged = 0;
  };
  void logOnce(const char* verb, const QString& key, const char* why);
  void logRefusal(const QString& key, const char* why) { logOnce("refused", key, why); }
  void logRefusalsDue(qint64 now);

  Options m_options;
  int m_total = 0;
  int m_devices = 0;
  std::map<QString, int> m_perPeer;
  std::set<RequestSizeGuard*> m_guards;
  // By peer port, to find the guard of a socket the WebSocket server took.
  std::multimap<quint16, RequestSizeGuard*> m_byPort;
  // By what was done (refused, closed) and the peer's key.
  std::map<std::pair<std::string, QString>, Refusals> m_refusals;
};

}  // namespace meridale
