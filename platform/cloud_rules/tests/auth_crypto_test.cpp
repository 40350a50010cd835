#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "platform/cloud_rules/auth_crypto.h"

namespace meridale {
namespace {

const QByteArray kKey(32, 'k');

TEST(AuthCryptoTest, SealedTextOpensWithItsKeyOnly) {
  const QByteArray text = "https://cloud.example.com/v1/auth/action?oobCode=secret";
  const QByteArray sealed = AuthCrypto::seal(kKey, text);
  EXPECT_EQ(sealed.indexOf("secret"), -1);
  EXPECT_NE(sealed, AuthCrypto::seal(kKey, text)) << "each seal has its own nonce";
  EXPECT_EQ(AuthCrypto::open(kKey, sealed), text);

  QByteArray flipped = sealed;
  flipped[20] = char(flipped[20] ^ 1);
  for (const auto& [what, key, input] :
       {std::tuple{"another key", QByteArray(32, 'x'), sealed},
        std::tuple{"a changed byte", kKey, flipped},
        std::tuple{"cut short", kKey, sealed.left(sealed.size() - 1)},
        std::tuple{"too short for a seal", kKey, QByteArray("abc")}})
    EXPECT_THROW(AuthCrypto::open(key, input), std::runtime_error) << what;
}

}  // namespace
}  // namespace meridale
