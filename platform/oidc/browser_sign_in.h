#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/oidc/oidc_directory.h"
#include "platform/oidc/oidc_provider_config.h"

class QNetworkAccessManager;
class QTcpSocket;

namespace meridale {

/// What a sign-in in the browser hands back for the cloud to check.
struct ProviderCredential {
  std::string idToken;
  /// The nonce whose hash the token carries; kept by the device, never sent to the browser.
  std::string rawNonce;
};

/// Sign-in with an OpenID provider the way a desktop app does it (OAuth 2.0 for native apps):
/// the provider's page opens in the system browser, which hands the answer back to a listener
/// on 127.0.0.1 at a random port; a fresh `state`, PKCE (S256) verifier and nonce guard each
/// attempt; the code is exchanged at the provider's token endpoint. No client secret is needed.
/// The browser is given the listener's start page, which sends it on to the provider, so no
/// secret of the attempt is on a command line; the listener serves only this user's programs
/// and ignores answers of other attempts.
class BrowserSignIn : public QObject {
  Q_OBJECT

 public:
  struct Options {
    /// Opens a page in the browser; false when none could be opened.
    std::function<bool(const QUrl&)> openUrl;
    /// The text of the page the browser shows once it handed the answer back.
    std::function<QString()> donePageText;
    /// How long the person has to finish in the browser.
    std::chrono::milliseconds timeout{std::chrono::minutes(2)};
    QStringList scopes{"openid", "email", "profile"};
    /// The uid that owns the far end of a connection to the listener; empty: the kernel's
    /// socket tables.
    std::function<std::optional<uint>(const QTcpSocket&)> peerOwner;
  };

  explicit BrowserSignIn(Options options, QObject* parent = nullptr);
  ~BrowserSignIn() override;

  /// Runs one sign-in with `provider`, whose endpoints `directory` knows. Fails with an
  /// `AuthError`: "web-context-canceled" when cancelled here or declined at the provider,
  /// "timeout" when the browser did not answer in time (a closed tab ends so), a browser that
  /// could not be opened "web-context-unsupported", a refused code "invalid-credential", an
  /// unreachable provider "network-request-failed".
  QCoro::Task<ProviderCredential> signIn(OidcProviderConfig provider, OidcDirectory& directory);
  /// Ends a running sign-in as cancelled.
  void cancel();

 signals:
  void cancelRequested();
  // One attempt's wait for the browser ended.
  void answered();

 private:
  QCoro::Task<ProviderCredential> exchange(const OidcProviderConfig& provider, QUrl tokenEndpoint,
                                           QString code, QString redirectUri, QString verifier);

  Options m_options;
  std::unique_ptr<QNetworkAccessManager> m_network;
  // Numbers the attempts, so a cancel pressed before one waits for the browser still ends it.
  quint64 m_attempts = 0;
  quint64 m_cancelledAttempt = 0;
};

}  // namespace meridale
