#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>
#include <utility>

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

// The published SHA-256 test vectors: the empty message, one block and two blocks.
TEST(AuthCryptoTest, Sha256MatchesThePublishedVectors) {
  for (const auto& [message, hex] :
       {std::pair{QByteArray(""),
                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        std::pair{QByteArray("abc"),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        std::pair{QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"}})
    EXPECT_EQ(AuthCrypto::sha256(message).toHex(), QByteArray(hex)) << message.constData();
}

}  // namespace
}  // namespace meridale
