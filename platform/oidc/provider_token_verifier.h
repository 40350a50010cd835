#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

#include "platform/cloud_rules/provider_token.h"
#include "platform/oidc/oidc_directory.h"

namespace meridale {

/// The cloud's check of an identity token from an OpenID provider: signed with one of the
/// keys the provider publishes (fetched through its discovery document, kept by their HTTP
/// lifetime, fetched again for a key id they do not hold), from its issuer, for this app's
/// client, unexpired, and for the sign-in whose raw nonce the device presents.
class ProviderTokenVerifier {
 public:
  struct Options {
    QUrl discoveryUrl;
    /// The app's client identifier, which the token must be issued to.
    QString audience;
    std::function<qint64()> nowMs;
    qint64 minimumKeyRefreshMs = 30000;
  };

  explicit ProviderTokenVerifier(Options options);

  /// Whether tokens can be checked at all: a client identifier is configured.
  bool configured() const { return !m_options.audience.isEmpty(); }
  /// The person the token names; fails "invalid-credential" for a token that does not pass,
  /// "unavailable" when not configured, else as `OidcDirectory` fails.
  QCoro::Task<ProviderIdentity> verify(std::string idToken, std::string rawNonce);

 private:
  qint64 nowS() const;

  Options m_options;
  OidcDirectory m_directory;
};

}  // namespace meridale
