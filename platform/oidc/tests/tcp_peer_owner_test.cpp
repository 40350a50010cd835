/*
 * Checks how the user owning the far end of a local TCP connection is found, first from socket
 * tables given as text and then through the running kernel. The text cases give ownerIn a client
 * endpoint and a listener endpoint, and expect the uid of the matching row or no value. The live
 * case connects two sockets inside this process and expects ownerOf to name the process's own
 * user.
 */
#include "platform/oidc/tcp_peer_owner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace meridale {
namespace {

using tcp_peer_owner::Endpoint;

TEST(TcpPeerOwnerTest, FindsTheSocketWhoseEndsAreSwappedInTheKernelsTable) {
  // As a little-endian kernel prints them: a listener, a client of uid 1000 reaching
  // 127.0.0.1:8080 from port 40000 (0x9C40), and one of uid 1001 from an IPv6 socket.
  QByteArray table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
      "0 100 1 0 100 0 0 10 0\n"
      "   1: 0100007F:9C40 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        "
      "0 101 1 0 20 4 30 10 -1\n";
  // Both ends are IPv4-mapped addresses, so the last word 0100007F is again 127.0.0.1. Port 9C41
  // is 40001, one above the client in the IPv4 table.
  QByteArray table6 =
      "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0000000000000000FFFF00000100007F:9C41 0000000000000000FFFF00000100007F:1F90 01 "
      "00000000:00000000 00:00000000 00000000  1001        0 102 1 0 20 4 30 10 -1\n";
  if (QSysInfo::ByteOrder == QSysInfo::BigEndian) GTEST_SKIP() << "the table is little-endian";
  const Endpoint listener{QHostAddress("127.0.0.1"), 8080};
  EXPECT_EQ(tcp_peer_owner::ownerIn(table, {QHostAddress("127.0.0.1"), 40000}, listener), 1000u);
  EXPECT_EQ(tcp_peer_owner::ownerIn(table6, {QHostAddress("127.0.0.1"), 40001}, listener), 1001u);
  // Port 40001 stands only in the IPv6 table, so the IPv4 one has no owner for it.
  EXPECT_FALSE(tcp_peer_owner::ownerIn(table, {QHostAddress("127.0.0.1"), 40001}, listener));
  EXPECT_FALSE(tcp_peer_owner::ownerIn(table, {QHostAddress("127.0.0.1"), 40000},
                                       {QHostAddress("127.0.0.1"), 8081}))
      << "a connection to another port";
  EXPECT_FALSE(tcp_peer_owner::ownerIn("garbage\n1: zz:zz yy:yy 01 a b c 0\n", {}, listener));
}

TEST(TcpPeerOwnerTest, AConnectionFromThisProcessIsThisUsers) {
  QTcpServer server;
  // Port 0 lets the system choose a free port, which serverPort() then reports.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server.serverPort());
  ASSERT_TRUE(server.waitForNewConnection(5000));
  QTcpSocket* accepted = server.nextPendingConnection();
  ASSERT_TRUE(accepted);
  EXPECT_EQ(tcp_peer_owner::ownerOf(*accepted), uint(::getuid()));
}

}  // namespace
}  // namespace meridale
