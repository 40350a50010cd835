#pragma once

#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace meridale {

/// Who an OpenID provider's identity token says signed in.
struct ProviderIdentity {
  /// The provider's stable id of the person ("sub").
  std::string subject;
  std::optional<std::string> email;
  bool emailVerified = false;
  std::optional<std::string> displayName;
};

/// What a provider's identity token must say to be accepted.
struct ProviderTokenExpectation {
  std::string issuer;
  /// The app's client identifier.
  std::string audience;
  /// `ProviderToken::nonceHash` of the nonce the sign-in made.
  std::string nonceHash;
  qint64 nowS = 0;
  /// Clock difference forgiven on "exp" and "iat", in s.
  qint64 leewayS = 60;
};

/// The token names a key ("kid") that the given key set does not hold: the provider may have
/// rotated its keys since they were fetched.
class UnknownProviderKey : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The check of an OpenID Connect identity token (a JWT signed RS256 with one of the
/// provider's published keys), shared by the embedded cloud and the cloud server.
namespace ProviderToken {

/// The base64url SHA-256 of `rawNonce`: what the authorization request carries as its nonce,
/// so the token alone, without the raw nonce kept by the device, signs nobody in.
std::string nonceHash(const std::string& rawNonce);

/// The person the token names when its signature is one of `keys` (a JWKS document) and its
/// issuer, audience, expiry and nonce are as expected. Throws `UnknownProviderKey` when the
/// token's key is not in `keys`, else `AuthError` "invalid-credential" saying what is wrong.
ProviderIdentity verify(const std::string& token, const nlohmann::ordered_json& keys,
                        const ProviderTokenExpectation& expected);

/// The address the token's claims name, read without any check: for showing the person which
/// account they are about to link, never for trusting it. None when the token names none.
std::optional<std::string> unverifiedEmail(const std::string& token);

}  // namespace ProviderToken

}  // namespace meridale
