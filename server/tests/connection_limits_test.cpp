#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "server/connection_limits.h"

namespace meridale {
namespace {

TEST(ConnectionLimitsTest, TheConnectionsLeaveTheReserveOfTheDescriptorLimit) {
  struct Case {
    quint64 limit;
    quint64 reserve;
    int connections;
  };
  const Case cases[] = {
      {65'536, 256, 65'280},         // the systemd unit's limit
      {1024, 256, 768},              // a common default
      {513, 256, 257},               // just room for the whole reserve
      {512, 256, 256},               // too small for it: half of the limit
      {100, 256, 50},                //
      {1, 256, 0},                   // no room at all
      {600, 0, 600},                 // no reserve asked for
      {1ULL << 40, 256, 1'000'000},  // past any real limit, the count stays an int
  };
  for (const Case& row : cases)
    EXPECT_EQ(connectionsForDescriptors(row.limit, row.reserve), row.connections)
        << "limit " << row.limit << ", reserve " << row.reserve;
}

ConnectionLimits::Options twoPerPeer(qint64* now) {
  return {.maxConnections = 100, .maxPerPeer = 2, .nowMs = [now] { return *now; }};
}

// An IPv6 host is given a /64: every address in it is one peer, else it could open as many
// connections as it has addresses.
TEST(ConnectionLimitsTest, AnIPv6PeerIsItsSlash64) {
  qint64 now = 0;
  ConnectionLimits limits(twoPerPeer(&now));
  EXPECT_TRUE(limits.admit(QHostAddress("2001:db8:1:2::1")));
  EXPECT_TRUE(limits.admit(QHostAddress("2001:db8:1:2:ffff::9")));
  EXPECT_FALSE(limits.admit(QHostAddress("2001:db8:1:2::3")));
  EXPECT_TRUE(limits.admit(QHostAddress("2001:db8:1:3::1")));
  limits.release(QHostAddress("2001:db8:1:2::1"));
  EXPECT_TRUE(limits.admit(QHostAddress("2001:db8:1:2::3")));
  // IPv4, also mapped into IPv6, stays one address each.
  EXPECT_TRUE(limits.admit(QHostAddress("192.0.2.1")));
  EXPECT_TRUE(limits.admit(QHostAddress("::ffff:192.0.2.1")));
  EXPECT_FALSE(limits.admit(QHostAddress("192.0.2.1")));
  EXPECT_TRUE(limits.admit(QHostAddress("192.0.2.2")));
}

// A few addresses taking their whole share each leave the last quarter to those holding few.
TEST(ConnectionLimitsTest, KeepsTheLastQuarterForPeersHoldingFew) {
  qint64 now = 0;
  ConnectionLimits limits({.maxConnections = 100,
                           .maxPerPeer = 40,
                           .fewConnections = 4,
                           .unlimitedPeers = {"127.0.0.1"},
                           .nowMs = [&now] { return now; }});
  const auto admitted = [&](const char* peer, int count) {
    int taken = 0;
    while (taken < count && limits.admit(QHostAddress(peer))) ++taken;
    return taken;
  };
  EXPECT_EQ(admitted("203.0.113.1", 40), 40);
  EXPECT_EQ(admitted("203.0.113.2", 40), 35);  // up to three quarters of the total
  EXPECT_EQ(admitted("203.0.113.3", 10), 4);
  EXPECT_EQ(admitted("198.51.100.1", 10), 4);
  EXPECT_EQ(admitted("127.0.0.1", 20), 17);  // a trusted proxy, up to the total itself
  EXPECT_EQ(admitted("198.51.100.2", 1), 0);
  limits.release(QHostAddress("203.0.113.1"));
  EXPECT_EQ(admitted("203.0.113.1", 1), 0);
  EXPECT_EQ(admitted("198.51.100.2", 1), 1);
}

QStringList* g_warnings = nullptr;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg && g_warnings) g_warnings->append(text);
}

// A flood of refusals, or of late requests closed, is one line per peer a minute, not one a
// connection.
TEST(ConnectionLimitsTest, LogsRefusalsOncePerPeerAMinute) {
  qint64 now = 0;
  ConnectionLimits limits(twoPerPeer(&now));
  QStringList warnings;
  g_warnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
  const QHostAddress peer("192.0.2.7");
  limits.admit(peer);
  limits.admit(peer);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(limits.admit(peer));
  for (const char* address : {"2001:db8::1", "2001:db8::2", "2001:db8::3"})
    limits.admit(QHostAddress(address));
  const QStringList first = warnings;
  now += 30'000;
  limits.sweep();
  const int halfway = warnings.size();
  EXPECT_FALSE(limits.admit(peer));
  for (int i = 0; i < 3; ++i) limits.logClosed(peer, "its request did not arrive in time");
  now += 31'000;
  limits.sweep();
  const QStringList summed = warnings.mid(first.size());
  now += 61'000;
  limits.sweep();  // nothing more refused: only the closings are summed up
  const QStringList last = warnings.mid(first.size() + summed.size());
  now += 61'000;
  limits.sweep();
  const int quiet = warnings.size();
  qInstallMessageHandler(previous);
  g_warnings = nullptr;

  ASSERT_EQ(first.size(), 2) << first.join('\n').toStdString();
  EXPECT_TRUE(first[0].contains("refused a connection from 192.0.2.7")) << first[0].toStdString();
  EXPECT_TRUE(first[1].contains("2001:db8::/64")) << first[1].toStdString();
  EXPECT_EQ(halfway, 2);
  ASSERT_EQ(summed.size(), 2) << summed.join('\n').toStdString();
  EXPECT_TRUE(
      summed[0].contains("closed a connection from 192.0.2.7: its request did not arrive in time"))
      << summed[0].toStdString();
  EXPECT_TRUE(summed[1].contains("refused 5 more connections from 192.0.2.7"))
      << summed[1].toStdString();
  ASSERT_EQ(last.size(), 1) << last.join('\n').toStdString();
  EXPECT_TRUE(last[0].contains("closed 2 more connections from 192.0.2.7"))
      << last[0].toStdString();
  EXPECT_EQ(quiet, first.size() + 3);
}

}  // namespace
}  // namespace meridale
