#pragma once

#include <QString>
#include <QUrl>
#include <string>

namespace meridale {

/// An OpenID Connect provider as this installation signs in with it: where its discovery
/// document is and the OAuth client the app is registered as.
struct OidcProviderConfig {
  /// The sign-in method's id ("google.com").
  std::string providerId;
  /// The provider's discovery document (".../.well-known/openid-configuration").
  QUrl discoveryUrl;
  /// The desktop client identifier; empty when this installation has none.
  QString clientId;
  /// Sent to the token endpoint when set. Some providers ask installed apps for one although
  /// it cannot stay secret there; it is read at run time only and never built in.
  QString clientSecret;

  /// Whether the provider can be offered: a client identifier and a discovery address.
  bool configured() const { return !clientId.isEmpty() && discoveryUrl.isValid(); }

  /// Google: MERIDALE_GOOGLE_CLIENT_ID and MERIDALE_GOOGLE_DISCOVERY_URL (environment, then
  /// build setting; the address defaults to Google's), MERIDALE_GOOGLE_CLIENT_SECRET
  /// (environment only).
  static OidcProviderConfig google();
};

}  // namespace meridale
