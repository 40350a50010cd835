/*
 * Checks an OpenID provider's identity token step by step, each failed step leaving by an
 * exception, so an identity is returned only when all of them passed. The order matters: the
 * header picks the key, the key checks the signature, and the claims are parsed only after the
 * signature matched. Small helpers read JSON members without throwing when one is missing or of
 * another type; they give an empty text or -1, and the caller decides what that means. The email
 * lookup goes around these checks and reports a damaged token as no value.
 */
#include "platform/cloud_rules/provider_token.h"

#include <QByteArray>
#include <QList>

#include "packages/crypto_engine/crypto_engine.h"
#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_error.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr auto kJwtBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
// Shorter RSA keys are not safe to trust a sign-in to.
constexpr int kMinimumKeyBits = 2048;

[[noreturn]] void refuse(const std::string& why) {
  throw AuthError("invalid-credential", "The identity token was refused: " + why + ".");
}

// Decodes strictly: by default Qt skips characters outside the alphabet, so a damaged part could
// still give bytes.
QByteArray decode(const QByteArray& text) {
  auto bytes =
      QByteArray::fromBase64Encoding(text, kJwtBase64 | QByteArray::AbortOnBase64DecodingErrors);
  if (!bytes) refuse("it is not base64url");
  return *bytes;
}

ordered_json decodeJson(const QByteArray& text) {
  // With exceptions off, text that does not parse gives a discarded value, which is no object and
  // is refused below just like a list or a number.
  auto json = ordered_json::parse(decode(text).toStdString(), nullptr, false);
  if (!json.is_object()) refuse("it is not a JWT");
  return json;
}

std::string textOf(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The result points into keys, so it is valid only while keys lives unchanged.
const ordered_json* keyWithId(const ordered_json& keys, const std::string& kid) {
  const auto list = keys.find("keys");
  if (list == keys.end() || !list->is_array()) return nullptr;
  for (const auto& key : *list)
    if (key.is_object() && textOf(key, "kid") == kid) return &key;
  return nullptr;
}

// Google names its issuer with or without the scheme; both are the same issuer.
bool sameIssuer(const std::string& claimed, const std::string& expected) {
  constexpr std::string_view kScheme = "https://";
  // Only the expected side is shortened: a claim with the scheme does not match an expected issuer
  // without it.
  return claimed == expected ||
         (expected.starts_with(kScheme) && claimed == expected.substr(kScheme.size()));
}

// With the audience "app", both "app" and ["app"] pass, while ["app", "web"] passes only when
// "azp" is "app".
bool addressedTo(const ordered_json& claims, const std::string& audience) {
  const auto aud = claims.find("aud");
  if (aud == claims.end()) return false;
  if (aud->is_string()) return aud->get<std::string>() == audience;
  if (!aud->is_array()) return false;
  bool listed = false;
  for (const auto& entry : *aud) listed = listed || (entry.is_string() && entry == audience);
  // A token for several parties must have been issued to this one.
  return listed && (aud->size() == 1 || textOf(claims, "azp") == audience);
}

// A claim that is missing or not a number gives -1, which verify refuses for "exp".
qint64 secondsOf(const ordered_json& claims, const char* key) {
  const auto found = claims.find(key);
  return found != claims.end() && found->is_number() ? found->get<qint64>() : -1;
}

}  // namespace

std::string ProviderToken::nonceHash(const std::string& rawNonce) {
  return AuthCrypto::sha256(QByteArray::fromStdString(rawNonce)).toBase64(kJwtBase64).toStdString();
}

std::optional<std::string> ProviderToken::unverifiedEmail(const std::string& token) {
  const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
  if (parts.size() != 3) return std::nullopt;
  // Does not use decode, which would throw: here a damaged token just names no address.
  const auto bytes = QByteArray::fromBase64Encoding(
      parts[1], kJwtBase64 | QByteArray::AbortOnBase64DecodingErrors);
  if (!bytes) return std::nullopt;
  const auto claims = ordered_json::parse((*bytes).toStdString(), nullptr, false);
  const std::string email = claims.is_object() ? textOf(claims, "email") : std::string();
  if (email.empty()) return std::nullopt;
  return email;
}

ProviderIdentity ProviderToken::verify(const std::string& token, const ordered_json& keys,
                                       const ProviderTokenExpectation& expected) {
  const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
  if (parts.size() != 3) refuse("it is not a JWT");
  const ordered_json header = decodeJson(parts[0]);
  if (textOf(header, "alg") != "RS256") refuse("it is not signed with RS256");
  const std::string kid = textOf(header, "kid");
  const ordered_json* jwk = keyWithId(keys, kid);
  // The separate exception type lets a caller tell a key set that may be out of date from a bad
  // token. Nothing in the token is proven yet at this point.
  if (!jwk) throw UnknownProviderKey("The provider's keys hold no key \"" + kid + "\".");
  if (textOf(*jwk, "kty") != "RSA") refuse("its key is not an RSA key");
  const QByteArray modulus = decode(QByteArray::fromStdString(textOf(*jwk, "n")));
  const QByteArray exponent = decode(QByteArray::fromStdString(textOf(*jwk, "e")));
  const QByteArray signature = decode(parts[2]);
  // The signature covers the two encoded parts with the dot between them, so they are joined as
  // received and not encoded anew.
  const CryptoEngine::RsaCheck check =
      cryptoEngine().verifyRsaSha256(modulus, exponent, parts[0] + "." + parts[1], signature);
  if (check.keyBits < kMinimumKeyBits) refuse("its key is not usable");
  if (!check.signatureMatches) refuse("its signature does not match");

  const ordered_json claims = decodeJson(parts[1]);
  if (!sameIssuer(textOf(claims, "iss"), expected.issuer)) refuse("it is from another issuer");
  if (!addressedTo(claims, expected.audience)) refuse("it was issued to another app");
  const qint64 expiry = secondsOf(claims, "exp");
  // With a leeway of 60 s, an "exp" of 1000 is still accepted at 1059 and refused at 1060.
  if (expiry < 0 || expiry + expected.leewayS <= expected.nowS) refuse("it has expired");
  // With the same leeway, an "iat" of 1060 passes at 1000 and 1061 does not.
  if (secondsOf(claims, "iat") > expected.nowS + expected.leewayS) refuse("it is not valid yet");
  const std::string nonce = textOf(claims, "nonce");
  // A missing nonce reads as empty text and is refused first, so it cannot match an expected hash
  // that is empty.
  if (nonce.empty() ||
      !AuthCrypto::constantTimeEquals(QByteArray::fromStdString(nonce),
                                      QByteArray::fromStdString(expected.nonceHash)))
    refuse("it belongs to another sign-in");

  ProviderIdentity identity;
  identity.subject = textOf(claims, "sub");
  if (identity.subject.empty()) refuse("it names nobody");
  // A missing or empty address leaves the field at none, so callers need not test for empty text.
  if (const std::string email = textOf(claims, "email"); !email.empty()) identity.email = email;
  const auto verified = claims.find("email_verified");
  // Takes the boolean true or the text "true"; a missing claim or another value counts as not
  // verified.
  identity.emailVerified =
      verified != claims.end() && ((verified->is_boolean() && verified->get<bool>()) ||
                                   (verified->is_string() && *verified == "true"));
  if (const std::string name = textOf(claims, "name"); !name.empty()) identity.displayName = name;
  return identity;
}

}  // namespace meridale
