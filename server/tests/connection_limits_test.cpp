#include <gtest/gtest.h>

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

}  // namespace
}  // namespace meridale
