#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <memory>

#include "platform/auth/auth_options.h"
#include "platform/auth/auth_service.h"

namespace meridale {

class BrowserSignIn;
class OidcDirectory;
class ProviderTokenVerifier;
struct ProviderIdentity;
class SignInThrottle;
class SqliteChangeWatcher;
class SqliteDatabase;

/// The authentication service the app uses by default. Accounts live in one SQLite file
/// (the "server"; passwords only as salted PBKDF2 hashes, session tokens and action codes
/// only as SHA-256 hashes); this device's session is a token in an owner-only file, so it
/// persists across launches. Verification and reset messages go out over SMTP or sendmail as
/// the mail settings say, else to an outbox folder as files with their action link. Google signs
/// in through the browser; the embedded cloud checks the provider's token itself. An unknown
/// address and a wrong password fail alike, and a reset for an unknown address succeeds without a
/// message, so no answer tells whether an address has an account. Wrong passwords and reset mails
/// are throttled ("sign-in-locked", "mail-limit-reached"); a session ended on another device (a
/// password reset, the account deleted) signs this one out.
class EmbeddedAuth : public AuthService {
  Q_OBJECT

 public:
  using Options = AuthOptions;

  /// Opens the accounts database and restores this device's session; throws `AuthError`
  /// ("internal-error") when the database cannot be opened.
  explicit EmbeddedAuth(Options options, QObject* parent = nullptr);
  ~EmbeddedAuth() override;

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

  /// The signed-in user's uid while the accounts database still holds this device's session
  /// (checked now, not remembered); none when signed out or the session has ended. The
  /// document store authorises its server-side decisions with it.
  std::optional<std::string> sessionUid();
  /// Whether the accounts database still holds `uid` (the application server drops the push
  /// bindings of accounts that are gone). Throws `AuthError` ("internal-error") when unreadable.
  bool accountExists(const std::string& uid);

  /// The key that signs identity tokens (for the application server's check).
  QByteArray signingKey() const { return m_signingKey; }
  /// The folder the verification and reset messages are written to when no way to send mail
  /// is set.
  QString outboxPath() const;
  QString heldMailFolder() const override;

 private:
  qint64 now() const;
  void openDatabase();
  qint64 dataVersion();
  // Signs out when another device ended this session.
  void checkSessionStillHeld();
  // Throws "sign-in-locked" while the account, or this device's guesses at it, wait out
  // their back-off.
  void requirePasswordTry(const std::string& uid);
  // Throws "wrong-password" (and counts it) unless `password` is the account's.
  void checkPassword(const std::string& uid, const std::string& password);
  void voidResetCodes(const std::string& uid);
  void loadSigningKey(QByteArray configured);
  std::optional<AuthUser> loadUser(const std::string& uid);
  std::optional<std::string> uidForEmail(const std::string& email);
  std::string passwordHashOf(const std::string& uid);
  /// Whether the account exists and still signs in with its e-mail and a password.
  bool hasPasswordProvider(const std::string& uid);
  // A hash of no account's password, checked against for unknown addresses.
  const std::string& unknownAccountHash();
  const AuthUser& requireUser() const;
  // Throws what a deletion of the current user would be refused with.
  void requireDeletable() const;
  // `recheck`, when given, runs in the session's write transaction and throws when the
  // sign-in's proof no longer holds.
  void startSession(const std::string& uid, const std::function<void()>& recheck = {});
  void endSession();
  void restoreSession();
  QCoro::Task<void> writeActionMessage(std::string uid, std::string email, std::string mode);
  std::string consumeActionCode(const std::string& code, const std::string& mode,
                                std::string* email);
  void saveProviders(const AuthUser& user);
  AuthUser linkPassword(const std::string& email, const std::string& password);
  // The session counts as signed in now.
  void renewSignInTime();
  // Provider sign-in (embedded_provider_auth.cpp).
  void setUpProviders();
  QCoro::Task<ProviderIdentity> providerIdentity(std::string providerId);
  std::optional<std::string> uidForIdentity(const std::string& providerId,
                                            const std::string& subject);
  // Unlinks every provider but the password, once an address's owner proved it by mail:
  // what was linked before may be someone else's way in.
  void forgetProviderLinks(const std::string& uid);
  // Forgets the account's identities of `providerId`, or all of them when it is empty.
  void forgetIdentities(const std::string& uid, const std::string& providerId);

  Options m_options;
  QString m_serverFolder;
  QString m_sessionPath;
  // Where this device's password guesses are counted from.
  std::string m_source;
  QByteArray m_signingKey;
  std::unique_ptr<SqliteDatabase> m_db;
  std::unique_ptr<SignInThrottle> m_throttle;
  qint64 m_dataVersion = 0;
  std::unique_ptr<SqliteChangeWatcher> m_sessionWatch;
  std::optional<AuthUser> m_user;
  QByteArray m_sessionHash;
  qint64 m_sessionSignedInMs = 0;
  std::string m_cachedToken;
  qint64 m_cachedTokenExpiry = 0;
  std::string m_unknownAccountHash;
  std::unique_ptr<OidcDirectory> m_providerDirectory;
  std::unique_ptr<ProviderTokenVerifier> m_providerVerifier;
  std::unique_ptr<BrowserSignIn> m_browser;
};

}  // namespace meridale
