#include "platform/cloud_rules/auth_crypto.h"

#include <sys/random.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <cerrno>
#include <stdexcept>

#include "packages/crypto_engine/crypto_engine.h"

namespace meridale {

namespace {

constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

}  // namespace

// The kernel's generator, which libcrypto seeds itself from: a session check or a new token
// then needs no libcrypto.
QByteArray AuthCrypto::randomBytes(int count) {
  QByteArray bytes(count, '\0');
  for (qsizetype filled = 0; filled < count;) {
    const ssize_t got = getrandom(bytes.data() + filled, size_t(count - filled), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("The secure random source failed.");
    filled += got;
  }
  return bytes;
}

// Qt's digest: OpenSSL's first one sets up its provider tables, millions of instructions that
// the program's start would pay for the session check alone.
QByteArray AuthCrypto::sha256(const QByteArray& data) {
  return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray AuthCrypto::hmacSha256(const QByteArray& key, const QByteArray& data) {
  return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray AuthCrypto::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                    int iterations) {
  return cryptoEngine().pbkdf2Sha256(password, salt, iterations);
}

bool AuthCrypto::constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  // Every byte is read whatever the earlier ones held; volatile keeps the loop whole.
  volatile unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i)
    difference = difference | (static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  return difference == 0;
}

QByteArray AuthCrypto::randomToken() {
  return randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray AuthCrypto::seal(const QByteArray& key, const QByteArray& data) {
  const QByteArray nonce = randomBytes(kNonceBytes);
  return nonce + cryptoEngine().sealAesGcm(key, nonce, data);
}

QByteArray AuthCrypto::open(const QByteArray& key, const QByteArray& sealed) {
  if (sealed.size() < kNonceBytes + kTagBytes) throw std::runtime_error("Not a sealed text.");
  return cryptoEngine().openAesGcm(key, sealed.left(kNonceBytes), sealed.mid(kNonceBytes));
}

}  // namespace meridale
