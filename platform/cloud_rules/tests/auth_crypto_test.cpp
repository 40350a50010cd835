/*
 * Tests the crypto helpers in two ways: the hash, HMAC and key derivation against fixed expected
 * outputs, and sealing, comparison and random bytes by the properties they must have. The tables
 * of inputs print a label or the input on a failure, so one bad row can be told from the others.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>
#include <utility>

#include "platform/cloud_rules/auth_crypto.h"

namespace meridale {
namespace {

// Has the same length as the wrong key used below, so that row fails for the key's content and not
// for its size.
const QByteArray kKey(32, 'k');

TEST(AuthCryptoTest, SealedTextOpensWithItsKeyOnly) {
  const QByteArray text = "https://cloud.example.com/v1/auth/action?oobCode=secret";
  const QByteArray sealed = AuthCrypto::seal(kKey, text);
  // The sealed bytes must not show the words of the text.
  EXPECT_EQ(sealed.indexOf("secret"), -1);
  // If two seals of one text were equal, anyone seeing them could tell that the texts are the
  // same.
  EXPECT_NE(sealed, AuthCrypto::seal(kKey, text)) << "each seal has its own nonce";
  EXPECT_EQ(AuthCrypto::open(kKey, sealed), text);

  QByteArray flipped = sealed;
  // Flips a single bit, which open must notice instead of returning altered text. The index needs
  // a seal longer than 20 bytes.
  flipped[20] = char(flipped[20] ^ 1);
  // Each row must end in the same kind of exception, including the 3-byte input, which is too
  // short to be taken apart at all.
  for (const auto& [what, key, input] :
       {std::tuple{"another key", QByteArray(32, 'x'), sealed},
        std::tuple{"a changed byte", kKey, flipped},
        std::tuple{"cut short", kKey, sealed.left(sealed.size() - 1)},
        std::tuple{"too short for a seal", kKey, QByteArray("abc")}})
    EXPECT_THROW(AuthCrypto::open(key, input), std::runtime_error) << what;
}

// The published SHA-256 test vectors: the empty message, one block and two blocks.
TEST(AuthCryptoTest, Sha256MatchesThePublishedVectors) {
  // The third message has 56 bytes: with the padding byte and the 8-byte length it needs 65, one
  // more than a block of 64 holds, so it takes a second block.
  for (const auto& [message, hex] :
       {std::pair{QByteArray(""),
                  "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        std::pair{QByteArray("abc"),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        std::pair{QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"}})
    EXPECT_EQ(AuthCrypto::sha256(message).toHex(), QByteArray(hex)) << message.constData();
}

// The published PBKDF2-HMAC-SHA256 vectors (the first 32 bytes of their keys), and a password
// longer than a block, which HMAC hashes first.
TEST(AuthCryptoTest, Pbkdf2MatchesThePublishedVectors) {
  // A count of 1 tests the first round alone and 2 adds the first chained round; the larger counts
  // test long chains. The password of 100 bytes is longer than the 64-byte block.
  for (const auto& [password, salt, iterations, hex] :
       {std::tuple{QByteArray("passwd"), QByteArray("salt"), 1,
                   "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
        std::tuple{QByteArray("Password"), QByteArray("NaCl"), 80000,
                   "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
        std::tuple{QByteArray("passwordPASSWORDpassword"),
                   QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096,
                   "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1"},
        std::tuple{QByteArray(100, 'p'), QByteArray("salt"), 2,
                   "7fb39a0c2291de62231e50ab5f6805b83bab97446d73dccf38114fb21c055427"}})
    EXPECT_EQ(AuthCrypto::pbkdf2Sha256(password, salt, iterations).toHex(), QByteArray(hex))
        << password.constData();
}

// RFC 4231's HMAC-SHA256 cases 1, 2 and 6 (a key longer than a block, which HMAC hashes first).
TEST(AuthCryptoTest, HmacSha256MatchesThePublishedVectors) {
  // The keys of 20 and 4 bytes are shorter than the 64-byte block and get padded; the one of 131
  // bytes is longer.
  for (const auto& [key, data, hex] :
       {std::tuple{QByteArray(20, '\x0b'), QByteArray("Hi There"),
                   "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        std::tuple{QByteArray("Jefe"), QByteArray("what do ya want for nothing?"),
                   "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        std::tuple{QByteArray(131, '\xaa'),
                   QByteArray("Test Using Larger Than Block-Size Key - Hash Key First"),
                   "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"}})
    EXPECT_EQ(AuthCrypto::hmacSha256(key, data).toHex(), QByteArray(hex)) << data.constData();
}

TEST(AuthCryptoTest, ConstantTimeEqualsComparesEveryByteAndTheLength) {
  // The unequal rows differ in the last byte, in the first byte and in the length. The last pair
  // differs only after a zero byte, where a C string comparison would stop and call them equal.
  for (const auto& [a, b, equal] :
       {std::tuple{QByteArray(), QByteArray(), true},
        std::tuple{QByteArray("token"), QByteArray("token"), true},
        std::tuple{QByteArray("token"), QByteArray("tokem"), false},
        std::tuple{QByteArray("token"), QByteArray("Token"), false},
        std::tuple{QByteArray("token"), QByteArray("toke"), false},
        std::tuple{QByteArray("a\0b", 3), QByteArray("a\0c", 3), false}})
    EXPECT_EQ(AuthCrypto::constantTimeEquals(a, b), equal) << a.constData() << " " << b.constData();
}

TEST(AuthCryptoTest, RandomBytesComeInTheCountAskedAndDiffer) {
  // A count of 0 must give an empty array and not an error.
  for (const int count : {0, 1, 32, 1000}) EXPECT_EQ(AuthCrypto::randomBytes(count).size(), count);
  // Two equal draws of 32 bytes are practically impossible, so this does not fail by chance.
  EXPECT_NE(AuthCrypto::randomBytes(32), AuthCrypto::randomBytes(32));
  // 30 of the 32 bytes give 40 characters, and the 2 left over give 3 more.
  EXPECT_EQ(AuthCrypto::randomToken().size(), 43) << "32 bytes in base64url, unpadded";
}

}  // namespace
}  // namespace meridale
