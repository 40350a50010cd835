#include "platform/cloud_rules/auth_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace meridale {

QByteArray AuthCrypto::randomBytes(int count) {
  QByteArray bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
    throw std::runtime_error("The secure random source failed.");
  return bytes;
}

QByteArray AuthCrypto::sha256(const QByteArray& data) {
  QByteArray digest(32, '\0');
  unsigned int length = 0;
  if (EVP_Digest(data.constData(), data.size(), reinterpret_cast<unsigned char*>(digest.data()),
                 &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed.");
  return digest;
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

QByteArray AuthCrypto::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                    int iterations) {
  QByteArray key(32, '\0');
  if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(),
                        reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(),
                        iterations, EVP_sha256(), key.size(),
                        reinterpret_cast<unsigned char*>(key.data())) != 1)
    throw std::runtime_error("PBKDF2 failed.");
  return key;
}

bool AuthCrypto::constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

QByteArray AuthCrypto::randomToken() {
  return randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace meridale
