#pragma once

#include <optional>
#include <string>
#include <vector>

namespace meridale {

/// The signed-in user as the authentication service reports it.
struct AuthUser {
  std::string uid;
  bool isAnonymous = false;
  std::optional<std::string> email;
  bool emailVerified = false;
  std::optional<std::string> displayName;
  /// Sign-in methods linked to the account, in linking order ("password", "google.com").
  std::vector<std::string> providerIds;

  bool operator==(const AuthUser&) const = default;
};

/// A sign-in's outcome: the user, and whether the account was created by it.
struct AuthSignInResult {
  AuthUser user;
  bool isNewUser = false;
};

}  // namespace meridale
