#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

namespace meridale {

/// The work that needs OpenSSL's libcrypto. The server and the tests link it
/// (OpenSslCryptoEngine); the app loads it from the plugin "libmeridale_crypto.so" on first use,
/// so that its start maps no libcrypto: nothing the start does needs it.
class CryptoEngine {
 public:
  virtual ~CryptoEngine() = default;

  /// PBKDF2-HMAC-SHA256, one 32-byte block; at least one iteration.
  virtual QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                  int iterations) const = 0;
  /// `data` encrypted with the 32-byte `key` and the 12-byte `nonce` (AES-256-GCM): the
  /// ciphertext, then the 16-byte tag.
  virtual QByteArray sealAesGcm(const QByteArray& key, const QByteArray& nonce,
                                const QByteArray& data) const = 0;
  /// The data of a ciphertext and tag `sealAesGcm` made; throws std::runtime_error when they do
  /// not authenticate.
  virtual QByteArray openAesGcm(const QByteArray& key, const QByteArray& nonce,
                                const QByteArray& sealed) const = 0;

  struct RsaCheck {
    /// The size of the key the modulus and exponent make; 0 when they make none.
    int keyBits = 0;
    bool signatureMatches = false;
  };
  /// Checks an RSASSA-PKCS1-v1_5 SHA-256 signature of `signedData` with the public key of the
  /// big-endian `modulus` and `exponent`.
  virtual RsaCheck verifyRsaSha256(const QByteArray& modulus, const QByteArray& exponent,
                                   const QByteArray& signedData,
                                   const QByteArray& signature) const = 0;

  /// The folder and the file of the certificate store OpenSSL reads by default.
  virtual QStringList defaultCertificateStores() const = 0;
};

/// This program's engine: linked in, or the app's plugin loaded on the first call. Thread-safe;
/// throws std::runtime_error when the plugin cannot be loaded.
const CryptoEngine& cryptoEngine();

}  // namespace meridale

#define MERIDALE_CRYPTO_ENGINE_IID "app.meridale.CryptoEngine/1"
Q_DECLARE_INTERFACE(meridale::CryptoEngine, MERIDALE_CRYPTO_ENGINE_IID)
