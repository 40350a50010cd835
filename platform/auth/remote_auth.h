#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/auth/auth_options.h"
#include "platform/auth/auth_service.h"

class QNetworkAccessManager;

namespace meridale {
class BrowserSignIn;
class OidcDirectory;
}  // namespace meridale

namespace meridale {

/// The authentication service of a meridale-cloud server, over its HTTP auth endpoints. The
/// session (the server's session token and the last known user) is kept in an owner-only file,
/// so a launch starts signed in even offline; the server then confirms it, and a session the
/// server no longer knows signs out (the state changes, the file goes). Identity tokens are
/// renewed shortly before they expire, one renewal at a time. Errors carry the codes the
/// embedded service uses; a server that cannot be reached fails "network-request-failed".
class RemoteAuth : public AuthService {
  Q_OBJECT

 public:
  using Options = AuthOptions;

  /// Restores this device's session for the same server and checks it with the server from
  /// the event loop; throws std::invalid_argument for an address that is neither https nor a
  /// plain one to this machine.
  explicit RemoteAuth(Options options, QObject* parent = nullptr);
  ~RemoteAuth() override;

  std::optional<AuthUser> currentUser() const override { return m_user; }
  QCoro::Task<AuthUser> signInAnonymously() override;
  QCoro::Task<AuthSignInResult> createUserWithEmailAndPassword(std::string email,
                                                               std::string password) override;
  QCoro::Task<AuthSignInResult> signInWithEmailAndPassword(std::string email,
                                                           std::string password) override;
  QCoro::Task<AuthSignInResult> signInWithProvider(std::string providerId) override;
  QCoro::Task<AuthUser> linkWithEmailAndPassword(std::string email, std::string password) override;
  QCoro::Task<AuthUser> linkWithProvider(std::string providerId,
                                         ConfirmProviderLink confirm = {}) override;
  QCoro::Task<AuthUser> unlink(std::string providerId) override;
  QCoro::Task<void> reauthenticateWithEmailAndPassword(std::string email,
                                                       std::string password) override;
  QCoro::Task<void> reauthenticateWithProvider(std::string providerId) override;
  void cancelProviderSignIn() override;
  QCoro::Task<void> sendEmailVerification() override;
  QCoro::Task<void> sendPasswordResetEmail(std::string email) override;
  QCoro::Task<ActionCodeInfo> checkActionCode(std::string code) override;
  QCoro::Task<void> applyActionCode(std::string code) override;
  QCoro::Task<void> confirmPasswordReset(std::string code, std::string newPassword) override;
  QCoro::Task<void> reload() override;
  QCoro::Task<std::string> getIdToken(bool forceRefresh = false) override;
  QCoro::Task<void> deleteUser() override;
  QCoro::Task<void> checkDeleteUser() override;
  QCoro::Task<void> signOut() override;

 signals:
  /// A renewal of the identity token ended (for the calls waiting on it).
  void tokenRenewalSettled();

 private:
  qint64 now() const;
  // Posts `body` to the auth operation `op`; the answer, or the AuthError it carries.
  QCoro::Task<nlohmann::ordered_json> call(QString op, nlohmann::ordered_json body);
  // `call` with this device's session token; a session the server no longer knows signs out.
  QCoro::Task<nlohmann::ordered_json> callWithSession(QString op, nlohmann::ordered_json body);
  // Asks the server for a fresh identity token and the user; one request at a time.
  QCoro::Task<void> renewToken();
  QCoro::Task<void> sendRenewal();
  QCoro::Task<AuthSignInResult> startSession(QString op, nlohmann::ordered_json body);
  void takeToken(const std::string& token);
  void takeUser(const nlohmann::ordered_json& user);
  const AuthUser& requireUser() const;
  void saveSession();
  void restoreSession();
  void endSession();
  // Tells the server to end `session`, without waiting for it.
  void forgetSession(const std::string& session);
  QCoro::Task<void> confirmRestoredSession();
  // Signs in with the provider in the browser; the server checks what it hands back
  // (remote_provider_auth.cpp).
  void setUpProviders();
  QCoro::Task<nlohmann::ordered_json> providerCredential(const std::string& providerId);

  Options m_options;
  QUrl m_server;
  QString m_sessionPath;
  std::unique_ptr<QNetworkAccessManager> m_network;
  std::optional<AuthUser> m_user;
  std::string m_sessionToken;
  std::string m_idToken;
  qint64 m_idTokenExpiryS = 0;
  // The server's own view of the session's age: the token's issue and sign-in times.
  qint64 m_idTokenIssuedS = 0;
  qint64 m_idTokenAuthTimeS = 0;
  bool m_renewing = false;
  std::exception_ptr m_renewalFailure;
  std::unique_ptr<OidcDirectory> m_providerDirectory;
  std::unique_ptr<BrowserSignIn> m_browser;
};

}  // namespace meridale
