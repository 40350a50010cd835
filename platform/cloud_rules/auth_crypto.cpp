#include "platform/cloud_rules/auth_crypto.h"

// The SHA-256 state as a plain struct, which PBKDF2 copies twice an iteration: OpenSSL 3
// marks it deprecated in favour of EVP contexts, whose copies cost far more than the hash.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <QCryptographicHash>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace meridale {

QByteArray AuthCrypto::randomBytes(int count) {
  QByteArray bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
    throw std::runtime_error("The secure random source failed.");
  return bytes;
}

// Qt's digest: OpenSSL's first one sets up its provider tables, millions of instructions that
// the program's start would pay for the session check alone.
QByteArray AuthCrypto::sha256(const QByteArray& data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray AuthCrypto::hmacSha256(const QByteArray& key, const QByteArray& data) {
  QByteArray mac(32, '\0');
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key.constData(), key.size(),
            reinterpret_cast<const unsigned char*>(data.constData()), data.size(),
            reinterpret_cast<unsigned char*>(mac.data()), &length))
    throw std::runtime_error("HMAC-SHA256 failed.");
  return mac;
}

// PBKDF2-HMAC-SHA256 for one 32-byte block, with the keyed pads hashed once: OpenSSL's own
// copies an HMAC context through its providers twice an iteration, which took four to five
// times the hashing itself, and a sign-in flood waited for that.
QByteArray AuthCrypto::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                    int iterations) {
  if (iterations < 1) throw std::invalid_argument("PBKDF2 takes at least one iteration.");
  unsigned char key[SHA256_CBLOCK] = {};
  if (password.size() > SHA256_CBLOCK)
    SHA256(reinterpret_cast<const unsigned char*>(password.constData()), password.size(), key);
  else
    std::memcpy(key, password.constData(), password.size());
  unsigned char pad[SHA256_CBLOCK];
  SHA256_CTX inner, outer, step;
  for (int i = 0; i < SHA256_CBLOCK; ++i) pad[i] = key[i] ^ 0x36;
  SHA256_Init(&inner);
  SHA256_Update(&inner, pad, sizeof pad);
  for (int i = 0; i < SHA256_CBLOCK; ++i) pad[i] = key[i] ^ 0x5c;
  SHA256_Init(&outer);
  SHA256_Update(&outer, pad, sizeof pad);

  unsigned char u[SHA256_DIGEST_LENGTH];
  const unsigned char blockIndex[4] = {0, 0, 0, 1};
  step = inner;
  SHA256_Update(&step, salt.constData(), salt.size());
  SHA256_Update(&step, blockIndex, sizeof blockIndex);
  SHA256_Final(u, &step);
  step = outer;
  SHA256_Update(&step, u, sizeof u);
  SHA256_Final(u, &step);
  QByteArray derived(reinterpret_cast<const char*>(u), sizeof u);
  for (int n = 1; n < iterations; ++n) {
    step = inner;
    SHA256_Update(&step, u, sizeof u);
    SHA256_Final(u, &step);
    step = outer;
    SHA256_Update(&step, u, sizeof u);
    SHA256_Final(u, &step);
    for (size_t i = 0; i < sizeof u; ++i) derived[qsizetype(i)] ^= char(u[i]);
  }
  OPENSSL_cleanse(key, sizeof key);
  OPENSSL_cleanse(pad, sizeof pad);
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(&inner, sizeof inner);
  OPENSSL_cleanse(&outer, sizeof outer);
  OPENSSL_cleanse(&step, sizeof step);
  return derived;
}

bool AuthCrypto::constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

QByteArray AuthCrypto::randomToken() {
  return randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

namespace {

constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

unsigned char* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }
const unsigned char* bytes(const QByteArray& data) {
  return reinterpret_cast<const unsigned char*>(data.constData());
}

}  // namespace

QByteArray AuthCrypto::seal(const QByteArray& key, const QByteArray& data) {
  if (key.size() != 32) throw std::invalid_argument("The sealing key must have 32 bytes.");
  const QByteArray nonce = randomBytes(kNonceBytes);
  QByteArray out(data.size(), '\0');
  QByteArray tag(kTagBytes, '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes(out), &length, bytes(data), int(data.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes(out) + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes(tag)) != 1)
    throw std::runtime_error("AES-GCM sealing failed.");
  return nonce + out + tag;
}

QByteArray AuthCrypto::open(const QByteArray& key, const QByteArray& sealed) {
  if (key.size() != 32) throw std::invalid_argument("The sealing key must have 32 bytes.");
  if (sealed.size() < kNonceBytes + kTagBytes) throw std::runtime_error("Not a sealed text.");
  const QByteArray nonce = sealed.left(kNonceBytes);
  const QByteArray body = sealed.mid(kNonceBytes, sealed.size() - kNonceBytes - kTagBytes);
  QByteArray tag = sealed.right(kTagBytes);
  QByteArray out(body.size(), '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int length = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), bytes(out), &length, bytes(body), int(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes(out) + length, &length) != 1)
    throw std::runtime_error("The sealed text is damaged or was sealed with another key.");
  return out;
}

}  // namespace meridale
