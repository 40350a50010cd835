/*
 * Checks the URL rule against a table of addresses, including hosts that merely begin like a
 * loopback name.
 */
#include "packages/secure_address/secure_address.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

TEST(SecureAddress, OnlyHttpsOrPlainHttpToThisMachinePasses) {
  // The last case has no `//`, so `localhost` is parsed as its scheme, which is neither https nor
  // http.
  const std::pair<const char*, bool> cases[] = {
      {"https://stats.example.org/logStat", true},
      {"http://localhost:8080/x", true},
      {"http://LocalHost/x", true},
      {"http://127.0.0.1:9/x", true},
      {"http://127.8.0.1/x", true},
      {"http://[::1]:9/x", true},
      {"http://example.org/x", false},
      {"http://localhost.example.org/x", false},
      {"http://10.0.0.1/x", false},
      {"ftp://localhost/x", false},
      {"localhost:80", false},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(isSecureOrLoopback(QUrl(address)), expected) << address;
}

}  // namespace
}  // namespace meridale
