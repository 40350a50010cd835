#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/auth/sign_in_throttle.h"
#include "platform/cloud_rules/auth_user.h"
#include "platform/cloud_rules/password_hasher.h"
#include "platform/mail/mail_message.h"
#include "server/pg_schema.h"

namespace meridale {

class PgConnection;

/// The accounts in PostgreSQL, with the embedded service's behaviours: passwords only as
/// salted PBKDF2 hashes, session tokens and action codes only as SHA-256 hashes, the same
/// answer for an unknown address and a wrong password, throttled guesses and reset mails,
/// verification and reset messages written to a mail folder. Failures are `AuthError`s.
class AccountStorage {
 public:
  /// The notification channel a deleted account's uid is announced on.
  static constexpr const char* kAccountChannel = "meridale_accounts";
  /// The notification channel an ended session's id is announced on.
  static constexpr const char* kSessionChannel = "meridale_sessions";

  struct Options {
    /// Where verification and reset messages go, one text file each, for a mail relay.
    QString mailFolder;
    /// The sender of those messages.
    QString mailFrom = QStringLiteral("no-reply@localhost");
    /// Where the mails' links lead, followed by "?mode=…&oobCode=…": the app's own link, or
    /// the server's page.
    std::string actionLinkBase = "meridale://auth/action";
    /// Takes each message for sending; empty means the mail folder.
    std::function<void(const MailMessage&)> sendMail;
    int passwordIterations = PasswordHasher::kDefaultIterations;
    /// Runs each password hash and returns once it is done; empty: on the calling thread.
    std::function<void(const std::function<void()>&)> hashing;
    /// Verification and reset mails all sources together may ask for per hour.
    int mailsPerHour = SignInThrottle::kMailsPerHour;
    /// Account deletion needs a sign-in at most this old, in s.
    int recentLoginSeconds = 300;
    std::function<qint64()> nowMs;
  };

  /// Creates the tables when missing; throws `PgError`.
  AccountStorage(PgConnection& db, Options options, SchemaStep schema = SchemaStep::ensure);
  /// Creates what the catalogue shows missing of the tables; throws `PgError`.
  static void ensureSchema(PgConnection& db);

  /// A signed-in session: the user and the secret the device keeps to renew its tokens.
  struct Session {
    AuthUser user;
    std::string sessionToken;
    /// Names the session in its identity tokens (the token itself stays the device's secret).
    std::string sessionId;
    qint64 signedInMs = 0;
    bool isNewUser = false;
  };

  Session signInAnonymously();
  /// The account, signed in from `source` (the client's address).
  Session createUser(const std::string& email, const std::string& password,
                     const std::string& source);
  /// Signs in from `source` (the client's address): wrong passwords back off per account
  /// and source, under a looser ceiling for the account as a whole that a source which
  /// signed in before, or reset the password, does not wait for.
  Session signIn(const std::string& email, const std::string& password, const std::string& source);
  /// The session `token` stands for; "user-not-found" once it ended or its account is gone.
  Session resume(const std::string& token);
  void signOut(const std::string& token);
  AuthUser linkPassword(const std::string& token, const std::string& email,
                        const std::string& password);
  AuthUser unlink(const std::string& token, const std::string& providerId);
  /// A new session of the account `uid`, which signed in another way (a provider).
  /// `recheck`, when given, runs under the account's row lock before the session is stored
  /// and throws when the proof the sign-in read no longer holds (a reset ran meanwhile).
  Session startSession(const std::string& uid, bool isNewUser,
                       const std::function<void()>& recheck = {});
  /// The session `token` counts as signed in now.
  void renewSignInTime(const std::string& token);
  /// Proves the session's user again; its sign-in time becomes now.
  void reauthenticate(const std::string& token, const std::string& email,
                      const std::string& password, const std::string& source);
  /// Mails asked for from `source`, within the address's, the source's and the server's
  /// hourly budgets ("mail-limit-reached" once one is spent).
  void sendEmailVerification(const std::string& token, const std::string& source);
  void sendPasswordResetEmail(const std::string& email, const std::string& source);
  /// The mode and address of a link's code, which stays usable; fails as applying it would.
  std::pair<std::string, std::string> checkActionCode(const std::string& code);
  /// Applies a verification code. A first proof of the address ends every session of the
  /// account but `keptSession` (the token of the device that followed the link, if any).
  void applyActionCode(const std::string& code, const std::string& keptSession = {});
  /// Trades a reset link's code for the code of its form, which works for
  /// `kResetFormLifetimeMs` at most; gives the address and the form's code. Fails as applying
  /// the link's code would.
  std::pair<std::string, std::string> openResetForm(const std::string& code);
  static constexpr qint64 kResetFormLifetimeMs = 15 * 60 * 1000;
  /// Sets the password a reset link's `code` allows, asked for from `source`.
  void confirmPasswordReset(const std::string& code, const std::string& newPassword,
                            const std::string& source);
  /// Deletes the session's account and, in the same transaction, what `removeData(uid)`
  /// removes; "requires-recent-login" when its sign-in is too old.
  void deleteUser(const std::string& token,
                  const std::function<void(const std::string&)>& removeData = {});
  /// Removes up to `limit` anonymous accounts made more than `olderThanMs` ago that no device
  /// ever came back to (no session resumed, nothing stored); gives how many. Needs the
  /// document, file and push tables.
  int removeUnusedAnonymousAccounts(qint64 olderThanMs, int limit);
  /// Whether the account `uid` still exists.
  bool accountExists(const std::string& uid);
  /// Whether the session `sessionId` of `uid` still holds (not signed out, reset or deleted).
  bool sessionActive(const std::string& uid, const std::string& sessionId);
  /// Those of `sessionIds` that have ended.
  std::set<std::string> endedSessions(const std::set<std::string>& sessionIds);
  /// Those of `uids` whose accounts no longer exist.
  std::set<std::string> missingAccounts(const std::set<std::string>& uids);

 private:
  qint64 now() const;
  std::optional<AuthUser> loadUser(const std::string& uid);
  std::optional<std::string> uidForEmail(const std::string& email);
  // Password tries and mails (account_throttle.cpp).
  // Throws "sign-in-locked" while `account` (a uid or an unknown address's key), or
  // `source`'s guesses at it, wait out their back-off.
  // A source holding a session of the account (`sessionHeld`), or trusted, does not wait for
  // the account's ceiling, which strangers' guesses can fill.
  void requirePasswordTry(const std::string& account, const std::string& source,
                          bool sessionHeld = false);
  void recordWrongPassword(const std::string& account, const std::string& source);
  // The password's hash, and whether it matches `hash`, as `Options::hashing` runs them.
  std::string hashOf(const std::string& password);
  bool verify(const std::string& password, const std::string& hash);
  // `matchedHash`, when given, receives the hash the password matched.
  bool passwordMatches(const std::string& uid, const std::string& password,
                       const std::string& source, std::string* matchedHash = nullptr);
  void clearPasswordFailures(const std::string& uid);
  void forgetTrustedSources(const std::string& uid);
  // `source` signed in to `uid` or reset its password.
  void trustSource(const std::string& uid, const std::string& source);
  // Counts a mail under `key` (its address's, `perHour` of them), `source`'s and everyone's
  // budgets, or throws "mail-limit-reached" counting none.
  void takeMail(const std::string& key, int perHour, const std::string& source);
  void writeActionMessage(const std::string& uid, const std::string& email,
                          const std::string& mode);
  std::string consumeActionCode(const std::string& code, const std::string& mode,
                                std::string* email);
  void saveProviders(const AuthUser& user);
  // Unlinks every provider but the password, once an address's owner proved it by mail:
  // what was linked before may be someone else's way in.
  void forgetProviderLinks(const std::string& uid);
  // Ends every session of `uid` but the one whose token hashes to `keptHash`.
  void endSessions(const std::string& uid, const std::string& keptHash = {});

  PgConnection& m_db;
  Options m_options;
  std::string m_unknownAccountHash;
};

}  // namespace meridale
