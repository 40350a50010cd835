/*
 * Keeps user accounts, their sessions and their mailed one-time codes in PostgreSQL. A sign-in
 * checks throttling, then the password, and ends in startSession, which stores the hash of a fresh
 * token and hands the plain token to the caller. Later calls present that token, and resume turns
 * it back into a user before anything is changed. Verification and reset codes go out through
 * writeActionMessage and come back through consumeActionCode or openResetForm. Steps that must not
 * interleave with a reset or a sign-in take the lock on the users row first, inside a transaction.
 */
#include "server/account_storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>

#include "platform/auth/sign_in_throttle.h"
#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/mail/mail_message.h"
#include "server/pg_connection.h"
#include "server/pg_schema.h"

namespace meridale {

using nlohmann::ordered_json;
namespace rules = auth_rules;

namespace {

constexpr const char* kAccountsLockKey = "7305816002";
// The id of the password entry in the users.providers list. createUser writes the same word as a
// literal inside its INSERT, so the two must change together.
constexpr const char* kPasswordProviderId = "password";

// Reads the JSON array in users.providers. Text that is not an array of strings gives an empty
// list instead of an error, and the account then counts as having no password: signIn treats it
// like an unknown address and confirmPasswordReset refuses it.
std::vector<std::string> providersFrom(const std::string& text) {
  try {
    return ordered_json::parse(text).get<std::vector<std::string>>();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// With any schema step but ensure, the tables must already exist. An empty mail folder name skips
// the folder setup.
AccountStorage::AccountStorage(PgConnection& db, Options options, SchemaStep schema)
    : m_db(db), m_options(std::move(options)) {
  if (schema == SchemaStep::ensure) ensureSchema(m_db);
  if (!m_options.mailFolder.isEmpty()) {
    QDir().mkpath(m_options.mailFolder);
    // The messages hold live codes in plain text, so the folder is open to its owner alone. The
    // execute bit is what lets that owner enter the directory on Unix.
    QFile::setPermissions(m_options.mailFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

// Each step runs on its own condition, so a partly built schema is completed. The order matters:
// users comes before the tables that reference it, and a table before its added columns and
// indexes.
void AccountStorage::ensureSchema(PgConnection& db) {
  PgSchema::apply(db, kAccountsLockKey, [](PgSchema& schema) {
    // Anonymous accounts have neither email nor password_hash, so both may be NULL. UNIQUE still
    // allows many of them, because PostgreSQL does not treat NULLs as equal.
    schema.unless(schema.hasTable("users"),
                  "CREATE TABLE users (uid text PRIMARY KEY, email text UNIQUE,"
                  " password_hash text, anonymous boolean NOT NULL, email_verified boolean NOT NULL"
                  " DEFAULT false, display_name text, providers text NOT NULL DEFAULT '[]',"
                  " created_ms bigint NOT NULL, last_sign_in_ms bigint NOT NULL)");
    // The cascade here and in action_codes and provider_identities means that deleting the users
    // row is enough to remove an account's sessions, codes and provider links.
    schema.unless(schema.hasTable("sessions"),
                  "CREATE TABLE sessions (token_hash text PRIMARY KEY,"
                  " uid text NOT NULL REFERENCES users ON DELETE CASCADE,"
                  " signed_in_ms bigint NOT NULL)");
    // Sessions started before tokens named theirs get an id when they are next resumed.
    schema.unless(schema.hasColumn("sessions", "session_id"),
                  "ALTER TABLE sessions ADD COLUMN session_id text UNIQUE");
    schema.unless(schema.hasTable("action_codes"),
                  "CREATE TABLE action_codes (code_hash text PRIMARY KEY,"
                  " uid text NOT NULL REFERENCES users ON DELETE CASCADE, mode text NOT NULL,"
                  " email text NOT NULL, expires_ms bigint NOT NULL)");
    // The key is plain text without a reference to users, since it may also stand for an address
    // that has no account. No cascade reaches these rows, so deleteUser clears them itself.
    schema.unless(schema.hasTable("password_failures"),
                  "CREATE TABLE password_failures (key text PRIMARY KEY,"
                  " failures integer NOT NULL, last_ms bigint NOT NULL)");
    schema.unless(schema.hasIndex("password_failures_by_time"),
                  "CREATE INDEX password_failures_by_time ON password_failures (last_ms)");
    schema.unless(schema.hasTable("reset_mails"),
                  "CREATE TABLE reset_mails (email text NOT NULL, sent_ms bigint NOT NULL)");
    // Sources that held a session of an account (key "uid|source"), kept clear of its ceiling.
    schema.unless(schema.hasTable("trusted_sources"),
                  "CREATE TABLE trusted_sources (key text PRIMARY KEY, last_ms bigint NOT NULL)");
    schema.unless(schema.hasTable("provider_identities"),
                  "CREATE TABLE provider_identities (provider_id text NOT NULL,"
                  " subject text NOT NULL, uid text NOT NULL REFERENCES users ON DELETE CASCADE,"
                  " PRIMARY KEY (provider_id, subject))");
    // Whether a device ever came back with one of the account's sessions; accounts from
    // before count as used.
    schema.unless(schema.hasColumn("users", "used"),
                  "ALTER TABLE users ADD COLUMN used boolean NOT NULL DEFAULT true");
    // Covers just the rows removeUnusedAnonymousAccounts looks for, ordered by the column it
    // filters and sorts on. Its condition has to stay in line with that query, or PostgreSQL
    // cannot use the index there.
    schema.unless(schema.hasIndex("users_unused_anonymous"),
                  "CREATE INDEX users_unused_anonymous ON users (created_ms)"
                  " WHERE anonymous AND NOT used");
  });
}

// Milliseconds since the Unix epoch, or whatever Options::nowMs returns when it is set. Stored
// times and expiry checks both come from here, so they stay comparable under a replaced clock.
qint64 AccountStorage::now() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// Columns are read by position, so the SELECT list and the indexes below must change together.
// Gives nothing when the account does not exist.
std::optional<AuthUser> AccountStorage::loadUser(const std::string& uid) {
  const auto rows = m_db.exec(
      "SELECT uid, anonymous, email, email_verified, display_name, providers FROM users"
      " WHERE uid = $1",
      {uid});
  if (rows.rows() == 0) return std::nullopt;
  AuthUser user;
  user.uid = rows.text(0, 0);
  // PostgreSQL sends booleans in text form as "t" and "f".
  user.isAnonymous = rows.text(0, 1) == "t";
  // A NULL email leaves the optional unset, which sendEmailVerification reports as
  // "missing-email".
  if (!rows.isNull(0, 2)) user.email = rows.text(0, 2);
  user.emailVerified = rows.text(0, 3) == "t";
  if (!rows.isNull(0, 4)) user.displayName = rows.text(0, 4);
  user.providerIds = providersFrom(rows.text(0, 5));
  return user;
}

// Addresses are normalized here as they are before createUser and linkPassword store them. A write
// that skipped this would create an account no lookup finds.
std::optional<std::string> AccountStorage::uidForEmail(const std::string& email) {
  const auto rows =
      m_db.exec("SELECT uid FROM users WHERE email = $1", {rules::normalizedEmail(email)});
  if (rows.rows() == 0) return std::nullopt;
  return rows.text(0, 0);
}

// Every sign-in that makes a session ends here. Any exception, from a missing account or from
// `recheck`, leaves the transaction before a session is returned.
AccountStorage::Session AccountStorage::startSession(const std::string& uid, bool isNewUser,
                                                     const std::function<void()>& recheck) {
  // Two independent random values: the token is the device's secret and is stored as a hash, while
  // the session id is stored as it is, because it gets announced and put in identity tokens.
  const QByteArray token = AuthCrypto::randomToken();
  const std::string sessionId = AuthCrypto::randomToken().toStdString();
  // Taken once, so users.last_sign_in_ms, the session row and the returned Session carry the same
  // time.
  const qint64 signedIn = now();
  std::optional<AuthUser> user;
  m_db.transaction([&] {
    // The row locked first: a reset that ran since the sign-in's proof was read is seen by
    // `recheck`, so no session it would have ended starts after it.
    if (m_db.exec("UPDATE users SET last_sign_in_ms = $2 WHERE uid = $1 RETURNING uid",
                  {uid, std::to_string(signedIn)})
            .rows() == 0)
      throw rules::error("user-not-found");
    if (recheck) recheck();
    m_db.exec(
        "INSERT INTO sessions (token_hash, uid, signed_in_ms, session_id) VALUES ($1, $2, $3, $4)",
        {rules::secretHash(token), uid, std::to_string(signedIn), sessionId});
    // Read while the row is still locked, so the user includes what `recheck` may have written,
    // and the dereference after the transaction has a value.
    user = loadUser(uid);
  });
  return {std::move(*user), token.toStdString(), sessionId, signedIn, isNewUser};
}

AccountStorage::Session AccountStorage::signInAnonymously() {
  const std::string uid = rules::newUid();
  // `used` is set to false explicitly because the column defaults to true. The first resume flips
  // it, which takes the account out of reach of removeUnusedAnonymousAccounts.
  m_db.exec(
      "INSERT INTO users (uid, anonymous, used, created_ms, last_sign_in_ms)"
      " VALUES ($1, true, false, $2, $2)",
      {uid, std::to_string(now())});
  return startSession(uid, true);
}

// The lookup gives an early answer before the slow hash is computed. The UNIQUE constraint on
// email is what decides between two simultaneous sign-ups.
AccountStorage::Session AccountStorage::createUser(const std::string& email,
                                                   const std::string& password,
                                                   const std::string& source) {
  rules::requireValidCredentials(email, password);
  if (uidForEmail(email)) throw rules::error("email-already-in-use");
  const std::string uid = rules::newUid();
  try {
    m_db.exec(
        "INSERT INTO users (uid, email, password_hash, anonymous, providers, created_ms,"
        " last_sign_in_ms) VALUES ($1, $2, $3, false, '[\"password\"]', $4, $4)",
        {uid, rules::normalizedEmail(email), hashOf(password), std::to_string(now())});
  } catch (const PgError& error) {
    // Another request took the address in the meantime.
    if (error.sqlState() == "23505") throw rules::error("email-already-in-use");
    // Other database failures pass through unchanged, since they say nothing about the address.
    throw;
  }
  trustSource(uid, source);
  return startSession(uid, true);
}

// The result is written through a reference to a local variable. Options::hashing must therefore
// not return before the work has run, or the caller would get an empty hash and the work would
// write to a dead variable.
std::string AccountStorage::hashOf(const std::string& password) {
  std::string hash;
  const auto work = [&] { hash = PasswordHasher::hash(password, m_options.passwordIterations); };
  m_options.hashing ? m_options.hashing(work) : work();
  return hash;
}

// Waits for the work just as hashOf does. It gets the stored hash but not
// Options::passwordIterations, which applies to new hashes.
bool AccountStorage::verify(const std::string& password, const std::string& hash) {
  bool matches = false;
  const auto work = [&] { matches = PasswordHasher::verify(password, hash); };
  m_options.hashing ? m_options.hashing(work) : work();
  return matches;
}

// Checks the password and keeps the failure count in step. A missing account or a NULL hash skips
// the hashing and is recorded as a wrong password. Callers run requirePasswordTry first, as
// nothing here refuses a throttled try.
bool AccountStorage::passwordMatches(const std::string& uid, const std::string& password,
                                     const std::string& source, std::string* matchedHash) {
  const auto rows = m_db.exec("SELECT password_hash FROM users WHERE uid = $1", {uid});
  const bool matches = rows.rows() > 0 && !rows.isNull(0, 0) && verify(password, rows.text(0, 0));
  // Hands back the exact hash that was checked, so signIn can later tell whether it was replaced
  // in the meantime.
  if (matches && matchedHash) *matchedHash = rows.text(0, 0);
  if (matches)
    m_db.exec("DELETE FROM password_failures WHERE key = $1",
              {SignInThrottle::sourceKey(uid, source)});
  else
    recordWrongPassword(uid, source);
  return matches;
}

AccountStorage::Session AccountStorage::signIn(const std::string& email,
                                               const std::string& password,
                                               const std::string& source) {
  if (!rules::plausibleEmail(email)) throw rules::error("invalid-email");
  const auto uid = uidForEmail(email);
  const auto user = uid ? loadUser(*uid) : std::nullopt;
  // An account that signs in through providers alone has no password either and takes the same
  // path as an unknown address.
  const bool hasPassword =
      user && std::count(user->providerIds.begin(), user->providerIds.end(), kPasswordProviderId);
  if (!hasPassword) {
    // As slow and as throttled as a wrong password, so no answer tells an address is unknown.
    const std::string key = "address:" + rules::normalizedEmail(email);
    // The prefix keeps throttle keys made from addresses apart from those made from uids.
    requirePasswordTry(key, source);
    // Hash of a random token, made at the first such try and kept for the life of this object, so
    // that verify has a real hash to work through.
    if (m_unknownAccountHash.empty())
      m_unknownAccountHash = hashOf(AuthCrypto::randomToken().toStdString());
    // The result is ignored on purpose; the call is there for the time it takes.
    verify(password, m_unknownAccountHash);
    recordWrongPassword(key, source);
    throw rules::error("INVALID_LOGIN_CREDENTIALS");
  }
  requirePasswordTry(*uid, source);
  std::string matchedHash;
  if (!passwordMatches(*uid, password, source, &matchedHash))
    throw rules::error("INVALID_LOGIN_CREDENTIALS");
  // A reset while the password was checked ended what the old password opened.
  return startSession(*uid, false, [&] {
    if (m_db.exec("SELECT 1 FROM users WHERE uid = $1 AND password_hash = $2", {*uid, matchedHash})
            .rows() == 0)
      throw rules::error("INVALID_LOGIN_CREDENTIALS");
    // Runs inside startSession's transaction, after the hash is confirmed, so trust is recorded
    // together with the session.
    trustSource(*uid, source);
  });
}

// Turns a session token into its user and is the gate for the methods that take a token. It leaves
// signed_in_ms alone: using a session does not make its sign-in more recent, which deleteUser
// relies on.
AccountStorage::Session AccountStorage::resume(const std::string& token) {
  const std::string tokenHash = rules::secretHash(QByteArray::fromStdString(token));
  auto rows = m_db.exec("SELECT uid, signed_in_ms, session_id FROM sessions WHERE token_hash = $1",
                        {tokenHash});
  if (rows.rows() == 0) throw rules::error("user-not-found");
  // Two resumes can both find the id missing. The second update waits for the first and then sees
  // its value, so coalesce keeps that one and both callers get the same id.
  if (rows.isNull(0, 2))
    rows = m_db.exec(
        "UPDATE sessions SET session_id = coalesce(session_id, $2) WHERE token_hash = $1"
        " RETURNING uid, signed_in_ms, session_id",
        {tokenHash, AuthCrypto::randomToken().toStdString()});
  // Empty when the session was deleted between the two statements.
  if (rows.rows() == 0) throw rules::error("user-not-found");
  // Marked before it is read: a removal of unused accounts either ran before (no user) or
  // finds it used. Written only once, so renewals still work on a read-only database.
  if (m_db.execPrepared("SELECT 1 FROM users WHERE uid = $1 AND NOT used", {rows.text(0, 0)})
          .rows() > 0)
    m_db.execPrepared("UPDATE users SET used = true WHERE uid = $1", {rows.text(0, 0)});
  auto user = loadUser(rows.text(0, 0));
  if (!user) throw rules::error("user-not-found");
  return {std::move(*user), token, rows.text(0, 2), rows.integer(0, 1), false};
}

// Delete and notification are one statement. An unknown token deletes nothing, announces nothing
// and raises no error, so signing out twice is harmless.
void AccountStorage::signOut(const std::string& token) {
  // Announced, so every server ends the session's sockets at once.
  m_db.exec(
      "WITH gone AS (DELETE FROM sessions WHERE token_hash = $1 RETURNING session_id)"
      " SELECT pg_notify($2, session_id) FROM gone WHERE session_id IS NOT NULL",
      {rules::secretHash(QByteArray::fromStdString(token)), std::string(kSessionChannel)});
}

// Replaces the whole stored list, so an id missing from `user.providerIds` is dropped from the
// account.
void AccountStorage::saveProviders(const AuthUser& user) {
  m_db.exec("UPDATE users SET providers = $2 WHERE uid = $1",
            {user.uid, ordered_json(user.providerIds).dump()});
}

// Gives an existing account, anonymous or provider-based, a password while keeping its uid. The
// address starts out unverified, whatever was proved before.
AuthUser AccountStorage::linkPassword(const std::string& token, const std::string& email,
                                      const std::string& password) {
  AuthUser user = resume(token).user;
  if (std::count(user.providerIds.begin(), user.providerIds.end(), kPasswordProviderId))
    throw rules::error("provider-already-linked");
  rules::requireValidCredentials(email, password);
  // The account may already hold this address itself: unlink clears the password hash but leaves
  // the email in place.
  if (const auto owner = uidForEmail(email); owner && *owner != user.uid)
    throw rules::error("email-already-in-use");
  user.providerIds.push_back(kPasswordProviderId);
  m_db.transaction([&] {
    // A code mailed before the account had this address and password must not set one.
    m_db.exec("DELETE FROM action_codes WHERE uid = $1 AND mode = $2",
              {user.uid, rules::kResetMode});
    m_db.exec(
        "UPDATE users SET email = $2, password_hash = $3, anonymous = false,"
        " email_verified = false WHERE uid = $1",
        {user.uid, rules::normalizedEmail(email), hashOf(password)});
    saveProviders(user);
  });
  // Read back from the table, because the local copy still has the old email and flags.
  return *loadUser(user.uid);
}

AuthUser AccountStorage::unlink(const std::string& token, const std::string& providerId) {
  AuthUser user = resume(token).user;
  const auto found = std::find(user.providerIds.begin(), user.providerIds.end(), providerId);
  if (found == user.providerIds.end()) throw rules::error("no-such-provider");
  user.providerIds.erase(found);
  m_db.transaction([&] {
    saveProviders(user);
    // Removing the password also voids reset codes already mailed, since they exist to set one.
    if (providerId == kPasswordProviderId) {
      m_db.exec("UPDATE users SET password_hash = NULL WHERE uid = $1", {user.uid});
      m_db.exec("DELETE FROM action_codes WHERE uid = $1 AND mode = $2",
                {user.uid, rules::kResetMode});
    }
  });
  return *loadUser(user.uid);
}

// The address must belong to the session's own account, so a valid password for another account is
// refused before it is even checked.
void AccountStorage::reauthenticate(const std::string& token, const std::string& email,
                                    const std::string& password, const std::string& source) {
  const AuthUser user = resume(token).user;
  const auto uid = uidForEmail(email);
  if (!uid) throw rules::error("user-not-found");
  if (*uid != user.uid) throw rules::error("user-mismatch");
  requirePasswordTry(*uid, source, true);
  if (!passwordMatches(*uid, password, source)) throw rules::error("wrong-password");
  trustSource(*uid, source);
  // Moves the time that deleteUser measures its limit from, so a deletion refused with
  // "requires-recent-login" can be repeated after this.
  renewSignInTime(token);
}

void AccountStorage::renewSignInTime(const std::string& token) {
  m_db.exec("UPDATE sessions SET signed_in_ms = $2 WHERE token_hash = $1",
            {rules::secretHash(QByteArray::fromStdString(token)), std::to_string(now())});
}

// Stores the code's hash, then sends the plain code in a link. The mail goes out after the
// transaction, so a code that arrives is already in the table. If sending fails, the earlier codes
// of that kind are void all the same.
void AccountStorage::writeActionMessage(const std::string& uid, const std::string& email,
                                        const std::string& mode) {
  const QByteArray code = AuthCrypto::randomToken();
  const qint64 lifetime =
      mode == rules::kVerifyMode ? rules::kVerificationCodeLifetimeMs : rules::kResetCodeLifetimeMs;
  m_db.transaction([&] {
    // Clears expired codes of every account, so links nobody followed do not pile up.
    m_db.exec("DELETE FROM action_codes WHERE expires_ms <= $1", {std::to_string(now())});
    // One live code of each kind per account: a new mail voids the ones before it.
    m_db.exec("DELETE FROM action_codes WHERE uid = $1 AND mode = $2", {uid, mode});
    m_db.exec(
        "INSERT INTO action_codes (code_hash, uid, mode, email, expires_ms)"
        " VALUES ($1, $2, $3, $4, $5)",
        {rules::secretHash(code), uid, mode, email, std::to_string(now() + lifetime)});
  });
  // The time comes first, so names sort by age. The eight random characters separate mails written
  // in the same millisecond.
  const QString name = QStringLiteral("%1-%2-%3.txt")
                           .arg(now())
                           .arg(QString::fromStdString(mode))
                           .arg(QString::fromLatin1(AuthCrypto::randomToken().left(8)));
  // Creating the QFile object touches nothing on disk, so no file appears when sendMail takes the
  // message.
  QFile file(m_options.mailFolder + "/" + name);
  const MailMessage mail = actionMail(
      email, mode, m_options.actionLinkBase + "?mode=" + mode + "&oobCode=" + code.toStdString(),
      lifetime);
  if (m_options.sendMail) {
    m_options.sendMail(mail);
    return;
  }
  const QByteArray text = QByteArray::fromStdString(mail.mime(m_options.mailFrom.toStdString()));
  // NewOnly refuses to overwrite an existing message, and the permissions apply from the file's
  // creation. A short write counts as a failure too.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(text) != text.size())
    throw rules::error("internal-error");
}

void AccountStorage::sendEmailVerification(const std::string& token, const std::string& source) {
  const AuthUser user = resume(token).user;
  if (!user.email) throw rules::error("missing-email");
  // The key differs from the plain address used for resets, so the two kinds of mail have separate
  // budgets per address.
  takeMail(SignInThrottle::verificationMailKey(*user.email),
           SignInThrottle::kVerificationMailsPerHour, source);
  writeActionMessage(user.uid, *user.email, rules::kVerifyMode);
}

void AccountStorage::sendPasswordResetEmail(const std::string& email, const std::string& source) {
  if (!rules::plausibleEmail(email)) throw rules::error("invalid-email");
  const std::string address = rules::normalizedEmail(email);
  // The budget is charged before the account is looked up, so known and unknown addresses reach
  // the limit alike. Using the normalized address makes its spelling variants share one budget.
  takeMail(address, SignInThrottle::kResetMailsPerHour, source);
  const auto uid = uidForEmail(email);
  const auto user = uid ? loadUser(*uid) : std::nullopt;
  // Returns as if the mail had been sent, so the caller cannot tell whether the address has a
  // password account.
  if (!user || !std::count(user->providerIds.begin(), user->providerIds.end(), kPasswordProviderId))
    return;
  writeActionMessage(*uid, address, rules::kResetMode);
}

// Takes the code out of the table in one statement, so of two simultaneous requests just one gets
// the row. A code presented for the wrong mode is not matched and stays usable. `email` must not
// be null.
std::string AccountStorage::consumeActionCode(const std::string& code, const std::string& mode,
                                              std::string* email) {
  const std::string codeHash = rules::secretHash(QByteArray::fromStdString(code));
  const auto rows = m_db.exec(
      "DELETE FROM action_codes WHERE code_hash = $1 AND mode = $2"
      " RETURNING uid, email, expires_ms",
      {codeHash, mode});
  if (rows.rows() == 0) throw rules::error("invalid-action-code");
  *email = rows.text(0, 1);
  // The code is already deleted at this point, even if it proves expired. The end is exclusive:
  // with expires_ms 1000 it works at 999 and fails at 1000.
  if (rows.integer(0, 2) <= now()) throw rules::error("expired-action-code");
  return rows.text(0, 0);
}

std::pair<std::string, std::string> AccountStorage::checkActionCode(const std::string& code) {
  const auto rows =
      m_db.exec("SELECT mode, email, expires_ms FROM action_codes WHERE code_hash = $1",
                {rules::secretHash(QByteArray::fromStdString(code))});
  if (rows.rows() == 0) throw rules::error("invalid-action-code");
  if (rows.integer(0, 2) <= now()) throw rules::error("expired-action-code");
  return {rows.text(0, 0), rows.text(0, 1)};
}

// The code in the link is spent here, so opening the same link again fails. The form's code has
// the reset mode as well, so confirmPasswordReset accepts it and a newer reset mail voids it.
std::pair<std::string, std::string> AccountStorage::openResetForm(const std::string& code) {
  const QByteArray formCode = AuthCrypto::randomToken();
  std::string email;
  m_db.transaction([&] {
    const auto rows = m_db.exec(
        "DELETE FROM action_codes WHERE code_hash = $1 AND mode = $2"
        " RETURNING uid, email, expires_ms",
        {rules::secretHash(QByteArray::fromStdString(code)), rules::kResetMode});
    if (rows.rows() == 0) throw rules::error("invalid-action-code");
    if (rows.integer(0, 2) <= now()) throw rules::error("expired-action-code");
    email = rows.text(0, 1);
    // The form's code never outlives the link's own deadline: with 40 minutes left on the link it
    // gets 15, with 5 minutes left it gets 5.
    m_db.exec(
        "INSERT INTO action_codes (code_hash, uid, mode, email, expires_ms)"
        " VALUES ($1, $2, $3, $4, $5)",
        {rules::secretHash(formCode), rows.text(0, 0), rules::kResetMode, email,
         std::to_string(std::min(rows.integer(0, 2), now() + kResetFormLifetimeMs))});
  });
  return {email, formCode.toStdString()};
}

// The code is spent before the transaction starts, so it cannot be used again even when the update
// finds nothing to verify.
void AccountStorage::applyActionCode(const std::string& code, const std::string& keptSession) {
  std::string email;
  const std::string uid = consumeActionCode(code, rules::kVerifyMode, &email);
  m_db.transaction([&] {
    // The update locks the row first: a provider link waiting on it sees what follows.
    // A code sent to an address the account no longer has verifies nothing.
    const auto firstProof = m_db.exec(
        "UPDATE users SET email_verified = true WHERE uid = $1 AND email = $2"
        " AND NOT email_verified RETURNING uid",
        {uid, email});
    // No row means the address was already verified or has changed since the mail. Provider links
    // and sessions then stay as they are.
    if (firstProof.rows() == 0) return;
    // The owner proves the address for the first time: whoever signed up with it before may
    // be someone else, so nothing they linked or signed in with stays.
    forgetProviderLinks(uid);
    // endSessions compares hashes, so the kept token is hashed the same way startSession stored
    // it.
    endSessions(uid, keptSession.empty()
                         ? std::string()
                         : rules::secretHash(QByteArray::fromStdString(keptSession)));
  });
}

// A link is recorded twice, as a provider_identities row and in the users.providers list, and both
// have to go together. Both callers hold the lock on the users row, so the list cannot change
// between reading and saving it.
void AccountStorage::forgetProviderLinks(const std::string& uid) {
  m_db.exec("DELETE FROM provider_identities WHERE uid = $1", {uid});
  auto user = loadUser(uid);
  if (!user) return;
  auto& ids = user->providerIds;
  ids.erase(std::remove_if(ids.begin(), ids.end(),
                           [](const std::string& id) { return id != kPasswordProviderId; }),
            ids.end());
  saveProviders(*user);
}

// Inside a caller's transaction PostgreSQL delivers the notifications at commit, so no server
// hears of a session whose deletion was rolled back.
void AccountStorage::endSessions(const std::string& uid, const std::string& keptHash) {
  // Announced, so every server ends the sessions' sockets at once.
  m_db.exec(
      "WITH gone AS (DELETE FROM sessions WHERE uid = $1 AND token_hash <> $3"
      " RETURNING session_id)"
      " SELECT pg_notify($2, session_id) FROM gone WHERE session_id IS NOT NULL",
      {uid, std::string(kSessionChannel), keptHash});
}

void AccountStorage::confirmPasswordReset(const std::string& code, const std::string& newPassword,
                                          const std::string& source) {
  // Checked before the code is consumed, so a weak password does not use up the link.
  rules::requireStrongPassword(newPassword);
  std::string email;
  const std::string uid = consumeActionCode(code, rules::kResetMode, &email);
  // Computed before the transaction, so the slow hash does not hold the lock on the users row.
  const std::string hash = hashOf(newPassword);
  m_db.transaction([&] {
    // Locked first: a provider link or sign-in waiting on the row sees what the reset left.
    const auto rows =
        m_db.exec("SELECT email, providers FROM users WHERE uid = $1 FOR UPDATE", {uid});
    // A deleted account gives an empty list and so fails the check below as "user-not-found".
    const auto providers =
        rows.rows() > 0 ? providersFrom(rows.text(0, 1)) : std::vector<std::string>();
    if (!std::count(providers.begin(), providers.end(), kPasswordProviderId))
      throw rules::error("user-not-found");
    // A code sent to an address the account no longer has resets nothing.
    if (rows.isNull(0, 0) || rows.text(0, 0) != email) throw rules::error("invalid-action-code");
    // The reset proves the address, and only the new password is the owner's: every way in
    // from before it (the old password, its sessions, providers anyone linked) ends.
    m_db.exec("UPDATE users SET password_hash = $2, email_verified = true WHERE uid = $1",
              {uid, hash});
    forgetProviderLinks(uid);
    // No session is kept, so the device doing the reset has to sign in with the new password as
    // well.
    endSessions(uid);
    // The code just used is already gone; this voids any other reset code issued to the account in
    // the meantime.
    m_db.exec("DELETE FROM action_codes WHERE uid = $1 AND mode = $2", {uid, rules::kResetMode});
    // Failures counted against the old password would otherwise delay the owner's first sign-in
    // with the new one.
    clearPasswordFailures(uid);
    // Trust came from the old password; only the source that proved the address keeps it.
    forgetTrustedSources(uid);
    // Has to come after forgetTrustedSources, which would erase it.
    trustSource(uid, source);
  });
}

void AccountStorage::deleteUser(const std::string& token,
                                const std::function<void(const std::string&)>& removeData) {
  // The sign-in's age is compared in milliseconds: with the default of 300 s, an age of 300000 ms
  // still passes and 300001 does not. Widening to qint64 before multiplying keeps large limits
  // from overflowing an int.
  const Session session = resume(token);
  // An anonymous account has no sign-in to repeat: asking for one would make it undeletable.
  if (!session.user.isAnonymous &&
      now() - session.signedInMs > qint64(m_options.recentLoginSeconds) * 1000)
    throw rules::error("requires-recent-login");
  const std::string& uid = session.user.uid;
  m_db.transaction([&] {
    // What the account left behind goes first: its push bindings still name it then.
    if (removeData) removeData(uid);
    clearPasswordFailures(uid);
    forgetTrustedSources(uid);
    // Announced with the deletion, so every server ends the account's sockets at once.
    m_db.exec(
        "WITH gone AS (DELETE FROM users WHERE uid = $1 RETURNING uid)"
        " SELECT pg_notify($2, uid) FROM gone",
        {uid, std::string(kAccountChannel)});
  });
}

// Takes the oldest accounts first, so repeated calls with a small limit work through a backlog.
// The outer query repeats the anonymous and unused conditions because a resume may mark an account
// used after the inner query picked it.
int AccountStorage::removeUnusedAnonymousAccounts(qint64 olderThanMs, int limit) {
  // Used means a session resumed, or documents, files or push bindings left behind.
  const auto rows = m_db.exec(
      "WITH gone AS (DELETE FROM users WHERE uid IN (SELECT u.uid FROM users u"
      " WHERE u.anonymous AND NOT u.used AND u.created_ms < $1"
      " AND NOT EXISTS (SELECT 1 FROM document_usage d WHERE d.account = u.uid)"
      " AND NOT EXISTS (SELECT 1 FROM documents d WHERE d.collection IN"
      " ('accounts', 'onboarding', 'entities') AND d.id = u.uid)"
      " AND NOT EXISTS (SELECT 1 FROM files f WHERE f.owner = u.uid)"
      " AND NOT EXISTS (SELECT 1 FROM push_bindings p WHERE p.uid = u.uid)"
      " ORDER BY u.created_ms LIMIT $2) AND anonymous AND NOT used RETURNING uid)"
      " SELECT pg_notify($3, uid) FROM gone",
      {std::to_string(now() - olderThanMs), std::to_string(limit), std::string(kAccountChannel)});
  // The final SELECT gives one row per deleted account, so the row count is the number removed.
  return rows.rows();
}

bool AccountStorage::accountExists(const std::string& uid) {
  return m_db.execPrepared("SELECT 1 FROM users WHERE uid = $1", {uid}).rows() > 0;
}

// Both values must match, so a session id paired with another account's uid does not count.
bool AccountStorage::sessionActive(const std::string& uid, const std::string& sessionId) {
  return m_db.execPrepared("SELECT 1 FROM sessions WHERE session_id = $1 AND uid = $2",
                           {sessionId, uid})
             .rows() > 0;
}

// Sends the ids as one JSON parameter, so one query serves a set of any size. An id that never
// existed counts as ended: for a and b with just a stored, the result is b.
std::set<std::string> AccountStorage::endedSessions(const std::set<std::string>& sessionIds) {
  if (sessionIds.empty()) return {};
  const auto rows = m_db.exec(
      "SELECT x.id FROM json_array_elements_text($1::json) AS x(id)"
      " WHERE NOT EXISTS (SELECT 1 FROM sessions s WHERE s.session_id = x.id)",
      {nlohmann::ordered_json(sessionIds).dump()});
  std::set<std::string> ended;
  for (int i = 0; i < rows.rows(); ++i) ended.insert(rows.text(i, 0));
  return ended;
}

std::set<std::string> AccountStorage::missingAccounts(const std::set<std::string>& uids) {
  if (uids.empty()) return {};
  // The parentheses matter: with braces, nlohmann::json can wrap the array in another array, and
  // the query would then see a single element.
  const nlohmann::ordered_json list(uids);
  const auto rows = m_db.exec(
      "SELECT x.uid FROM json_array_elements_text($1::json) AS x(uid)"
      " WHERE NOT EXISTS (SELECT 1 FROM users u WHERE u.uid = x.uid)",
      {list.dump()});
  std::set<std::string> missing;
  for (int i = 0; i < rows.rows(); ++i) missing.insert(rows.text(i, 0));
  return missing;
}

}  // namespace meridale
