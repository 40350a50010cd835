// EmbeddedAuth's mails and the codes of their links: verification and password reset.
#include <QString>

#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/embedded_auth.h"
#include "platform/auth/owner_only_file.h"
#include "platform/auth/sign_in_throttle.h"
#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/mail/mail_message.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

QString EmbeddedAuth::heldMailFolder() const {
  return m_options.mail.route() == MailSettings::Route::outbox ? outboxPath() : QString();
}

QCoro::Task<void> EmbeddedAuth::writeActionMessage(std::string uid, std::string email,
                                                   std::string mode) {
  const QByteArray code = AuthCrypto::randomToken();
  const qint64 lifetime = mode == auth_rules::kVerifyMode ? auth_rules::kVerificationCodeLifetimeMs
                                                          : auth_rules::kResetCodeLifetimeMs;
  SqliteStatement(*m_db, "DELETE FROM action_codes WHERE expires_ms <= ?1").bind(1, now()).step();
  // One live code of each kind per account: a new mail voids the ones before it.
  SqliteStatement(*m_db, "DELETE FROM action_codes WHERE uid = ?1 AND mode = ?2")
      .bind(1, uid)
      .bind(2, mode)
      .step();
  SqliteStatement(*m_db,
                  "INSERT INTO action_codes (code_hash, uid, mode, email, expires_ms)"
                  " VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind(1, auth_rules::secretHash(code))
      .bind(2, uid)
      .bind(3, mode)
      .bind(4, email)
      .bind(5, now() + lifetime)
      .step();

  const MailMessage mail =
      actionMail(email, mode, auth_rules::actionLink(mode, code.toStdString()), lifetime);
  if (m_options.mail.route() != MailSettings::Route::outbox) {
    try {
      co_await sendMailInBackground(m_options.mail, mail);
    } catch (const MailError& error) {
      // The reason only: the message holds the code.
      VellLogger::error<EmbeddedAuth>(
          "Failed to send a verification or reset email",
          {.error = LogError(error.what()), .method = "writeActionMessage"});
      throw auth_rules::error("internal-error");
    }
    co_return;
  }
  const QString name = QStringLiteral("%1-%2-%3.txt")
                           .arg(now())
                           .arg(QString::fromStdString(mode))
                           .arg(QString::fromLatin1(AuthCrypto::randomToken().left(8)));
  if (!writeOwnerOnly(outboxPath() + "/" + name,
                      QByteArray::fromStdString(mail.mime(m_options.mail.from.toStdString()))))
    throw auth_rules::error("internal-error");
}

QCoro::Task<void> EmbeddedAuth::sendEmailVerification() {
  const AuthUser& user = requireUser();
  if (!user.email) throw auth_rules::error("missing-email");
  m_throttle->takeVerificationMail(*user.email, m_source, now());
  co_await writeActionMessage(user.uid, *user.email, auth_rules::kVerifyMode);
}

QCoro::Task<void> EmbeddedAuth::sendPasswordResetEmail(std::string email) {
  if (!auth_rules::plausibleEmail(email)) throw auth_rules::error("invalid-email");
  // An address whose password was unlinked is kept for the account, not for signing in.
  // Every address is throttled and answered alike; only an account's address gets a message.
  m_throttle->takeResetMail(auth_rules::normalizedEmail(email), m_source, now());
  const auto uid = uidForEmail(email);
  if (!uid || !hasPasswordProvider(*uid)) co_return;
  co_await writeActionMessage(*uid, auth_rules::normalizedEmail(email), auth_rules::kResetMode);
}

std::string EmbeddedAuth::consumeActionCode(const std::string& code, const std::string& mode,
                                            std::string* email) {
  const std::string codeHash = auth_rules::secretHash(QByteArray::fromStdString(code));
  SqliteStatement statement(*m_db,
                            "SELECT uid, email, expires_ms FROM action_codes"
                            " WHERE code_hash = ?1 AND mode = ?2");
  statement.bind(1, codeHash).bind(2, mode);
  if (!statement.step()) throw auth_rules::error("invalid-action-code");
  const std::string uid = statement.text(0);
  *email = statement.text(1);
  const qint64 expires = statement.integer(2);
  SqliteStatement(*m_db, "DELETE FROM action_codes WHERE code_hash = ?1").bind(1, codeHash).step();
  if (expires <= now()) throw auth_rules::error("expired-action-code");
  return uid;
}

QCoro::Task<ActionCodeInfo> EmbeddedAuth::checkActionCode(std::string code) {
  SqliteStatement statement(
      *m_db, "SELECT mode, email, expires_ms FROM action_codes WHERE code_hash = ?1");
  statement.bind(1, auth_rules::secretHash(QByteArray::fromStdString(code)));
  if (!statement.step()) throw auth_rules::error("invalid-action-code");
  ActionCodeInfo info{.mode = statement.text(0), .email = statement.text(1)};
  if (statement.integer(2) <= now()) throw auth_rules::error("expired-action-code");
  co_return info;
}

QCoro::Task<void> EmbeddedAuth::applyActionCode(std::string code) {
  std::string email;
  const std::string uid = consumeActionCode(code, auth_rules::kVerifyMode, &email);
  m_db->transaction([&] {
    const auto user = loadUser(uid);
    // A code sent to an address the account no longer has verifies nothing.
    if (!user || user->email != email || user->emailVerified) return;
    SqliteStatement(*m_db, "UPDATE users SET email_verified = 1 WHERE uid = ?1")
        .bind(1, uid)
        .step();
    // The owner proves the address for the first time: whoever signed up with it before may
    // be someone else, so nothing they linked or signed in with stays. This device followed
    // the link and keeps its session.
    forgetProviderLinks(uid);
    SqliteStatement(*m_db, "DELETE FROM sessions WHERE uid = ?1 AND token_hash <> ?2")
        .bind(1, uid)
        .bind(2, m_sessionHash.toStdString())
        .step();
  });
  if (m_user && m_user->uid == uid) {
    if (sessionUid())
      m_user = loadUser(uid);
    else
      endSession();
  }
  co_return;
}

QCoro::Task<void> EmbeddedAuth::confirmPasswordReset(std::string code, std::string newPassword) {
  auth_rules::requireStrongPassword(newPassword);
  std::string email;
  const std::string uid = consumeActionCode(code, auth_rules::kResetMode, &email);
  const std::string hash = PasswordHasher::hash(newPassword, m_options.passwordIterations);
  m_db->transaction([&] {
    if (!hasPasswordProvider(uid)) throw auth_rules::error("user-not-found");
    // A code sent to an address the account no longer has resets nothing.
    const auto user = loadUser(uid);
    if (!user || user->email != email) throw auth_rules::error("invalid-action-code");
    // The reset proves the address, and only the new password is the owner's: every way in
    // from before it (the old password, its sessions, providers anyone linked) ends.
    SqliteStatement(*m_db, "UPDATE users SET password_hash = ?2, email_verified = 1 WHERE uid = ?1")
        .bind(1, uid)
        .bind(2, hash)
        .step();
    forgetProviderLinks(uid);
    SqliteStatement(*m_db, "DELETE FROM sessions WHERE uid = ?1").bind(1, uid).step();
    voidResetCodes(uid);
    // Trust came from the old password; only the device that proved the address keeps it.
    m_throttle->clear(uid);
    m_throttle->trust(uid, m_source, now());
  });
  if (m_user && m_user->uid == uid) endSession();
  co_return;
}

}  // namespace meridale
