#include "platform/auth/password_hasher.h"

#include <gtest/gtest.h>

#include "platform/auth/id_token.h"

namespace meridale {
namespace {

TEST(PasswordHasherTest, SaltedHashesVerifyOnlyTheirPassword) {
  const std::string first = PasswordHasher::hash("correct horse", 1000);
  const std::string second = PasswordHasher::hash("correct horse", 1000);
  EXPECT_NE(first, second) << "each hash has its own salt";
  EXPECT_EQ(first.find("correct horse"), std::string::npos);
  EXPECT_TRUE(PasswordHasher::verify("correct horse", first));
  EXPECT_FALSE(PasswordHasher::verify("correct horsf", first));
  for (const char* malformed : {"", "plain", "pbkdf2-sha256$x$AA==$AA==", "md5$1$AA==$AA=="})
    EXPECT_FALSE(PasswordHasher::verify("correct horse", malformed)) << malformed;
}

TEST(IdTokenTest, SignatureAndExpiryAreChecked) {
  const QByteArray key = "k3y-for-tests-only-0123456789abcdef";
  const std::string token = IdToken::sign({{"sub", "u1"}, {"exp", 2000}}, key);
  const auto claims = IdToken::verify(token, key, 1000);
  ASSERT_TRUE(claims);
  EXPECT_EQ((*claims)["sub"], "u1");
  EXPECT_FALSE(IdToken::verify(token, key, 2000)) << "expired";
  EXPECT_FALSE(IdToken::verify(token, "another key", 1000));
  std::string tampered = token;
  tampered[tampered.find('.') + 2] ^= 1;
  EXPECT_FALSE(IdToken::verify(tampered, key, 1000));
}

}  // namespace
}  // namespace meridale
