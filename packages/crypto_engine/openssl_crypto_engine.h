/*
 * Declares the CryptoEngine that calls libcrypto directly; it has no data members, so calls share
 * nothing through the object.
 */
#pragma once

#include "packages/crypto_engine/crypto_engine.h"

namespace meridale {

/// The engine over libcrypto, linked into the server, the tests and the app's plugin.
class OpenSslCryptoEngine : public CryptoEngine {
 public:
  // Throws std::invalid_argument below one iteration.
  QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                          int iterations) const override;
  // Throws std::invalid_argument on a wrong key or nonce size.
  QByteArray sealAesGcm(const QByteArray& key, const QByteArray& nonce,
                        const QByteArray& data) const override;
  QByteArray openAesGcm(const QByteArray& key, const QByteArray& nonce,
                        const QByteArray& sealed) const override;
  // A modulus and exponent that make no key give the default result, not an exception.
  RsaCheck verifyRsaSha256(const QByteArray& modulus, const QByteArray& exponent,
                           const QByteArray& signedData,
                           const QByteArray& signature) const override;
  QStringList defaultCertificateStores() const override;
};

}  // namespace meridale
