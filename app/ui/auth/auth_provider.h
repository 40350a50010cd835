#pragma once

#include <QStringList>
#include <string>
#include <vector>

namespace meridale {

/// A sign-in method the views can offer.
struct AuthProvider {
  enum class Kind { email, phone, oauth };
  Kind kind = Kind::email;
  std::string providerId;

  bool isOAuth() const { return kind == Kind::oauth; }
  friend bool operator==(const AuthProvider&, const AuthProvider&) = default;
};

/// Google sign-in: the installation's OAuth client identifier and the scopes it asks for. No
/// client secret is part of the build.
struct VellGoogleProvider {
  static AuthProvider provider();
  /// MERIDALE_GOOGLE_CLIENT_ID (environment, then build setting); empty when not configured.
  static QString clientId();
  /// Whether Google sign-in can be offered here; without it no Google control shows.
  static bool isConfigured();
  static QStringList scopes() { return {"openid", "email", "profile"}; }
};

/// The sign-in methods configured at start-up, in the order the views show them.
class AuthProviderRegistry {
 public:
  /// Replaces the configured list.
  static void configure(std::vector<AuthProvider> providers);
  /// The configured list; empty before start-up configures it.
  static const std::vector<AuthProvider>& providers();
};

/// E-mail and password ("password"), then Google ("google.com") when `withGoogle`; Apple only
/// when this build allows it. No phone sign-in.
std::vector<AuthProvider> defaultAuthProviders(bool withGoogle);

}  // namespace meridale
