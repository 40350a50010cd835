/*
 * Packs all that a later check needs into one text, so verify takes the iteration count and the
 * salt from the stored text and not from the current settings. Changing the default count
 * therefore leaves older hashes usable.
 */
#include "platform/cloud_rules/password_hasher.h"

#include <QByteArray>
#include <QList>

#include "platform/cloud_rules/auth_crypto.h"

namespace meridale {

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;

}  // namespace

std::string PasswordHasher::hash(const std::string& password, int iterations) {
  const QByteArray salt = AuthCrypto::randomBytes(kSaltBytes);
  const QByteArray derived =
      AuthCrypto::pbkdf2Sha256(QByteArray::fromStdString(password), salt, iterations);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
         salt.toBase64().toStdString() + "$" + derived.toBase64().toStdString();
}

bool PasswordHasher::verify(const std::string& password, const std::string& stored) {
  // Base64 has no "$", so a well-formed text splits into exactly four parts.
  const QList<QByteArray> parts = QByteArray::fromStdString(stored).split('$');
  if (parts.size() != 4 || parts[0] != kScheme) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  // toInt clears ok for text such as "abc"; a count below 1 is refused too, before any key is
  // derived.
  if (!ok || iterations < 1) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2]);
  const QByteArray expected = QByteArray::fromBase64(parts[3]);
  const QByteArray derived =
      AuthCrypto::pbkdf2Sha256(QByteArray::fromStdString(password), salt, iterations);
  return AuthCrypto::constantTimeEquals(derived, expected);
}

}  // namespace meridale
