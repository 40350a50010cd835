#include "server/connection_limits.h"

#include <QDateTime>
#include <algorithm>
#include <vector>

#include "server/request_size_guard.h"

namespace meridale {

namespace {

// One key per address, an IPv4 address mapped into IPv6 as itself.
QString keyOf(const QHostAddress& peer) {
  bool isV4 = false;
  const quint32 v4 = peer.toIPv4Address(&isV4);
  return isV4 ? QHostAddress(v4).toString() : peer.toString();
}

// Beyond any descriptor limit a host grants; keeps the count inside an int.
constexpr quint64 kMostConnections = 1'000'000;

}  // namespace

int connectionsForDescriptors(quint64 descriptorLimit, quint64 reserve) {
  const quint64 room =
      descriptorLimit > reserve * 2 ? descriptorLimit - reserve : descriptorLimit / 2;
  return int(std::min(room, kMostConnections));
}

ConnectionLimits::ConnectionLimits(Options options) : m_options(std::move(options)) {}

qint64 ConnectionLimits::nowMs() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

bool ConnectionLimits::admit(const QHostAddress& peer) {
  if (m_total >= m_options.maxConnections) {
    qWarning("meridale-cloud: refused a connection: %d are open", m_total);
    return false;
  }
  const QString key = keyOf(peer);
  const bool unlimited = m_options.unlimitedPeers.count(key) > 0;
  int& count = m_perPeer[key];
  if (!unlimited && count >= m_options.maxPerPeer) {
    qWarning("meridale-cloud: refused a connection from %s: it holds %d", qPrintable(key), count);
    return false;
  }
  ++count;
  ++m_total;
  return true;
}

void ConnectionLimits::release(const QHostAddress& peer) {
  const auto found = m_perPeer.find(keyOf(peer));
  if (found == m_perPeer.end()) return;
  --m_total;
  if (--found->second <= 0) m_perPeer.erase(found);
}

void ConnectionLimits::track(RequestSizeGuard* guard) { m_guards.insert(guard); }

void ConnectionLimits::untrack(RequestSizeGuard* guard) { m_guards.erase(guard); }

void ConnectionLimits::sweep() {
  const qint64 now = nowMs();
  // Closing may destroy a guard, which untracks itself: the late ones are picked first.
  std::vector<RequestSizeGuard*> late;
  for (RequestSizeGuard* guard : m_guards)
    if (guard->deadlineMs() <= now) late.push_back(guard);
  for (RequestSizeGuard* guard : late)
    if (m_guards.count(guard)) guard->expire();
}

}  // namespace meridale
