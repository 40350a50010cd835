#pragma once

#include <string>

namespace meridale {

/// Salted PBKDF2-HMAC-SHA256 password hashes, stored as
/// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>".
class PasswordHasher {
 public:
  static constexpr int kDefaultIterations = 210000;

  /// A new hash of `password` with a fresh random salt.
  static std::string hash(const std::string& password, int iterations = kDefaultIterations);
  /// Whether `password` matches `stored`; false for a malformed `stored`.
  static bool verify(const std::string& password, const std::string& stored);
};

}  // namespace meridale
