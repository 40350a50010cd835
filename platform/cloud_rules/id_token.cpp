/*
 * Issues and checks tokens of three base64url parts joined by dots: header, claims and signature.
 * Signing computes an HMAC-SHA256 over the first two parts. Checking recomputes it over the text
 * as received, compares, and only then parses the claims and looks at their expiry. Each failed
 * check gives the same empty result.
 */
#include "platform/cloud_rules/id_token.h"

#include <QList>
#include <cctype>

#include "platform/cloud_rules/auth_crypto.h"

namespace meridale {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encode(const std::string& text) {
  return QByteArray::fromStdString(text).toBase64(kBase64Url);
}

// Decodes only the one canonical base64url text of some bytes: no padding, no other
// characters, no unused bits set, so no token has a second valid spelling.
std::optional<QByteArray> decodeStrict(const QByteArray& text) {
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return std::nullopt;
  auto bytes =
      QByteArray::fromBase64Encoding(text, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
  // "QR" has an unused bit set and stands for the same byte as "QQ"; encoding back gives "QQ", so
  // "QR" is refused.
  if (!bytes || (*bytes).toBase64(kBase64Url) != text) return std::nullopt;
  return *bytes;
}

}  // namespace

// Adds no expiry itself: claims without an integer "exp" can be signed but fail `verify`.
std::string IdToken::sign(const nlohmann::ordered_json& claims, const QByteArray& key) {
  const nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  const QByteArray signingInput = encode(header.dump()) + "." + encode(claims.dump());
  return (signingInput + "." + AuthCrypto::hmacSha256(key, signingInput).toBase64(kBase64Url))
      .toStdString();
}

std::optional<nlohmann::ordered_json> IdToken::verify(const std::string& token,
                                                      const QByteArray& key, qint64 nowSeconds) {
  const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
  if (parts.size() != 3) return std::nullopt;
  const QByteArray expected = AuthCrypto::hmacSha256(key, parts[0] + "." + parts[1]);
  // Only the spelling is checked; the header's content is not read, so its "alg" cannot select
  // another algorithm.
  if (!decodeStrict(parts[0])) return std::nullopt;
  const auto signature = decodeStrict(parts[2]);
  if (!signature || !AuthCrypto::constantTimeEquals(*signature, expected)) return std::nullopt;
  const auto payload = decodeStrict(parts[1]);
  if (!payload) return std::nullopt;
  auto claims = nlohmann::ordered_json::parse((*payload).toStdString(), nullptr, false);
  // A failed parse yields a discarded value, which is no object. A token ends at its "exp" second:
  // 100 is refused when the time is 100.
  if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer() ||
      claims["exp"].template get<qint64>() <= nowSeconds)
    return std::nullopt;
  return claims;
}

}  // namespace meridale
