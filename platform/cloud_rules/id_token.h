#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace meridale {

/// Identity tokens for the application server: "header.claims.signature", each part
/// base64url, signed with HMAC-SHA256 (the JWT "HS256" form).
class IdToken {
 public:
  /// Signs `claims` (which should carry "exp", seconds since the epoch) with `key`.
  static std::string sign(const nlohmann::ordered_json& claims, const QByteArray& key);
  /// The claims of `token` when its signature is valid for `key` and it has not expired at
  /// `nowSeconds`; none otherwise.
  static std::optional<nlohmann::ordered_json> verify(const std::string& token,
                                                      const QByteArray& key, qint64 nowSeconds);
};

}  // namespace meridale
