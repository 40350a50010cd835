/*
 * Counts the connections and device sockets held, refuses those past a limit, and expires tracked
 * guards whose deadline has come. Each successful admit needs one release with the same peer,
 * since both count under the key made by keyOf; admitDevice counts on top of an admitted
 * connection. Refusals and closings share one log record per peer and kind, and their summaries
 * are written by sweep, so it has to be called regularly.
 */
#include "server/connection_limits.h"

#include <QDateTime>
#include <algorithm>
#include <vector>

#include "server/request_size_guard.h"

namespace meridale {

namespace {

// The address as written, an IPv4 address mapped into IPv6 as itself.
QString addressOf(const QHostAddress& peer) {
  bool isV4 = false;
  const quint32 v4 = peer.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

// One key per IPv4 address and per IPv6 /64: a host given a /64 has as many addresses as it
// likes in it.
QString keyOf(const QHostAddress& peer) {
  bool isV4 = false;
  peer.toIPv4Address(&isV4);
  if (isV4) return addressOf(peer);
  Q_IPV6ADDR bytes = peer.toIPv6Address();
  // Clears the low 64 bits, so addresses that share their first eight bytes share one key.
  for (int i = 8; i < 16; ++i) bytes[i] = 0;
  return QHostAddress(bytes).toString() + "/64";
}

constexpr qint64 kRefusalLogMs = 60'000;

// Beyond any descriptor limit a host grants; keeps the count inside an int.
constexpr quint64 kMostConnections = 1'000'000;

}  // namespace

int connectionsForDescriptors(quint64 descriptorLimit, quint64 reserve) {
  // The two cases meet at twice the reserve: with 256 kept back, a limit of 1024 gives 768, 512
  // gives 256 and 400 gives 200.
  const quint64 room =
      descriptorLimit > reserve * 2 ? descriptorLimit - reserve : descriptorLimit / 2;
  return int(std::min(room, kMostConnections));
}

ConnectionLimits::ConnectionLimits(Options options) : m_options(std::move(options)) {}

qint64 ConnectionLimits::nowMs() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

bool ConnectionLimits::admit(const QHostAddress& peer) {
  const QString key = keyOf(peer);
  // The total binds unlimited peers too; they are excused only from the two per-peer checks below.
  if (m_total >= m_options.maxConnections) {
    logRefusal(key, "the server holds all the connections it may");
    return false;
  }
  const bool unlimited = m_options.unlimitedPeers.count(addressOf(peer)) > 0;
  // Looked up without inserting, so a refused peer leaves no empty entry behind.
  const auto found = m_perPeer.find(key);
  const int held = found == m_perPeer.end() ? 0 : found->second;
  if (!unlimited && held >= m_options.maxPerPeer) {
    logRefusal(key, "it holds all the connections it may");
    return false;
  }
  // With 4096 connections and fewConnections at 4, the reserve starts at 3072 held: from there a
  // peer holding 3 is admitted and one holding 4 is refused.
  const int reserveFrom = m_options.maxConnections - m_options.maxConnections / 4;
  if (!unlimited && m_total >= reserveFrom && held >= m_options.fewConnections) {
    logRefusal(key, "the connections left are kept for peers holding few");
    return false;
  }
  ++m_perPeer[key];
  ++m_total;
  return true;
}

bool ConnectionLimits::admitDevice(const QHostAddress& peer) {
  // No peer is exempt here: of 4096 connections, device sockets may hold 3072. The peer serves
  // only to name the refusal in the log.
  if (m_devices >= m_options.maxConnections - m_options.maxConnections / 4) {
    logRefusal(keyOf(peer), "the device sockets hold all the connections they may");
    return false;
  }
  ++m_devices;
  return true;
}

void ConnectionLimits::releaseDevice() {
  if (m_devices > 0) --m_devices;
}

void ConnectionLimits::logClosed(const QHostAddress& peer, const char* why) {
  logOnce("closed", keyOf(peer), why);
}

void ConnectionLimits::logOnce(const char* verb, const QString& key, const char* why) {
  // An existing record keeps its start time and only gains a count, so the reason is logged for
  // the first event alone.
  const auto [found, added] = m_refusals.try_emplace({verb, key}, Refusals{nowMs(), 0});
  if (!added) {
    ++found->second.unlogged;
    return;
  }
  qWarning("meridale-cloud: %s a connection from %s: %s", verb, qPrintable(key), why);
}

// Three refusals at 0, 10 and 20 seconds log one line at once; the first sweep from 60 seconds on
// reports 2 more and starts a new record. If that one stays at zero for a minute it is erased, and
// the peer's next refusal is logged at once again.
void ConnectionLimits::logRefusalsDue(qint64 now) {
  for (auto it = m_refusals.begin(); it != m_refusals.end();) {
    if (now - it->second.sinceMs < kRefusalLogMs) {
      ++it;
      continue;
    }
    if (it->second.unlogged == 0) {
      it = m_refusals.erase(it);
      continue;
    }
    // Still refused: the next minute's refusals are summed up too.
    qWarning("meridale-cloud: %s %d more connections from %s in the last minute",
             it->first.first.c_str(), it->second.unlogged, qPrintable(it->first.second));
    it->second = Refusals{now, 0};
    ++it;
  }
}

void ConnectionLimits::release(const QHostAddress& peer) {
  const auto found = m_perPeer.find(keyOf(peer));
  if (found == m_perPeer.end()) return;
  --m_total;
  // Erased at zero, so the map holds only peers with connections.
  if (--found->second <= 0) m_perPeer.erase(found);
}

void ConnectionLimits::track(RequestSizeGuard* guard) {
  m_guards.insert(guard);
  // untrack asks the guard for its port again, so the port must not change in between, or a
  // dangling pointer stays here.
  m_byPort.emplace(guard->peerPort(), guard);
}

void ConnectionLimits::untrack(RequestSizeGuard* guard) {
  m_guards.erase(guard);
  // Different peers may use the same port, so only this guard's own entry goes.
  const auto [from, to] = m_byPort.equal_range(guard->peerPort());
  for (auto it = from; it != to; ++it)
    if (it->second == guard) {
      m_byPort.erase(it);
      break;
    }
}

RequestSizeGuard* ConnectionLimits::handedOver(const QHostAddress& peer, quint16 port) {
  // The port narrows the search and the address decides; the tolerant comparison matches an IPv4
  // address with its form mapped into IPv6.
  const auto [from, to] = m_byPort.equal_range(port);
  for (auto it = from; it != to; ++it)
    if (it->second->peer().isEqual(peer, QHostAddress::TolerantConversion)) {
      it->second->handOver();
      return it->second;
    }
  return nullptr;
}

void ConnectionLimits::sweep() {
  const qint64 now = nowMs();
  logRefusalsDue(now);
  // Closing may destroy a guard, which untracks itself: the late ones are picked first.
  std::vector<RequestSizeGuard*> late;
  for (RequestSizeGuard* guard : m_guards)
    if (guard->deadlineMs() <= now) late.push_back(guard);
  // Expiring one guard may untrack another that was picked, so each is looked up again before its
  // pointer is used.
  for (RequestSizeGuard* guard : late)
    if (m_guards.count(guard)) guard->expire();
}

}  // namespace meridale
