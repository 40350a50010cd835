#pragma once

#include <QByteArray>

namespace meridale {

/// The few cryptographic primitives the embedded authentication needs: the digest, the MAC and
/// the random bytes from Qt and the kernel, the rest from the crypto engine.
class AuthCrypto {
 public:
  /// `count` bytes from the system's secure random source.
  static QByteArray randomBytes(int count);
  static QByteArray sha256(const QByteArray& data);
  static QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
  static QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt,
                                 int iterations);
  /// Compares in time independent of where the inputs differ.
  static bool constantTimeEquals(const QByteArray& a, const QByteArray& b);
  /// A random text for codes and session tokens (base64url, no padding).
  static QByteArray randomToken();
  /// `data` encrypted and authenticated with the 32-byte `key` (AES-256-GCM): a fresh nonce,
  /// the ciphertext and the tag.
  static QByteArray seal(const QByteArray& key, const QByteArray& data);
  /// The data `seal` sealed with `key`; throws std::runtime_error for anything else.
  static QByteArray open(const QByteArray& key, const QByteArray& sealed);
};

}  // namespace meridale
