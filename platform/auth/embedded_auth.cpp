/*
 * Keeps accounts, sessions and one-time codes in a local SQLite database and signs identity tokens
 * for whoever is signed in on this device. The database stores only the hash of a session token;
 * the token itself sits in this device's session file, and the two are matched again at start-up.
 * Sign-ins end in startSession and sign-outs in endSession, which keep the session row, the file
 * and the cached user in step and announce the change. Password checks first pass a back-off
 * counted per account and device. Because several processes can share the database, cached state
 * is checked against it when another connection commits and before a new token is signed.
 */
#include "platform/auth/embedded_auth.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "meridale_config.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/owner_only_file.h"
#include "platform/auth/sign_in_throttle.h"
#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/cloud_rules/id_token.h"
#include "platform/mail/mail_message.h"
#include "platform/oidc/browser_sign_in.h"
#include "platform/oidc/oidc_directory.h"
#include "platform/oidc/provider_token_verifier.h"
#include "platform/sqlite/sqlite_change_watcher.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

using nlohmann::ordered_json;

// Members are co_returned as copies (AuthUser(*m_user)): QCoro 0.8 moves from a returned
// non-const lvalue, which would empty the member.

namespace {

using auth_rules::kResetMode;
using auth_rules::kVerifyMode;
// In seconds. A cached token is reused only while more than this is left of it, so the caller gets
// one that stays valid for a while.
constexpr qint64 kTokenRenewalMarginS = 300;
constexpr const char* kSigningKeySetting = "MERIDALE_AUTH_TOKEN_KEY";
// Both the size of a generated key and the least size accepted when one is read back; 32 bytes
// become 44 characters of base64 in the file.
constexpr int kSigningKeyBytes = 32;
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

AuthError authError(const char* code) { return auth_rules::error(code); }

std::string normalizedEmail(const std::string& email) { return auth_rules::normalizedEmail(email); }

bool plausibleEmail(const std::string& email) { return auth_rules::plausibleEmail(email); }

std::string hashText(const QByteArray& secret) { return auth_rules::secretHash(secret); }

// The installation's signing key at `path`, empty when the file is missing or damaged.
QByteArray readSigningKey(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray key = QByteArray::fromBase64(file.readAll().trimmed());
  // A shorter result means a cut-off or damaged file and counts as no key, which lets
  // publishSigningKey replace it.
  return key.size() >= kSigningKeyBytes ? key : QByteArray();
}

// Puts a new key at `path` whole, unless another process put one there first. The key is
// written and synced to an owner-only temporary file, then linked into place: link() never
// replaces a file, so every process starting at once ends with the first key. Returns false
// when no key could be put in place.
bool publishSigningKey(const QString& path) {
  // Created beside the target because link() and rename() work only within one file system. The
  // object removes its temporary name when it goes out of scope; the linked name stays.
  QTemporaryFile file(path + ".XXXXXX");
  const QByteArray text = AuthCrypto::randomBytes(kSigningKeyBytes).toBase64();
  // The sync comes before the link, so a crash cannot leave the final name pointing at a key that
  // never reached the disk.
  if (!file.open() || file.write(text) != text.size() || !file.flush() ||
      ::fsync(file.handle()) != 0)
    return false;
  const QByteArray from = QFile::encodeName(file.fileName());
  const QByteArray to = QFile::encodeName(path);
  if (::link(from.constData(), to.constData()) == 0) return true;
  // EEXIST means some file already holds the name, and it counts as success if its key is
  // readable. Other errors leave no key in place.
  if (errno != EEXIST) return false;
  // A damaged key left by an interrupted older write is replaced.
  return !readSigningKey(path).isEmpty() || ::rename(from.constData(), to.constData()) == 0;
}

}  // namespace

// The order matters: the paths come first, the folder must exist before the database and key file
// in it, and the database must be open before a session can be restored. The watcher is connected
// last, so its checks meet a fully built object.
EmbeddedAuth::EmbeddedAuth(Options options, QObject* parent)
    : AuthService(parent), m_options(std::move(options)) {
  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  m_serverFolder =
      m_options.serverFolder.isEmpty() ? dataFolder + "/cloud" : m_options.serverFolder;
  m_sessionPath =
      m_options.sessionPath.isEmpty() ? dataFolder + "/auth_session.json" : m_options.sessionPath;
  // Devices sharing the accounts database are told apart by their session files: one
  // device's wrong passwords hold back that device only.
  m_source = "device:" + hashText(QFileInfo(m_sessionPath).absoluteFilePath().toUtf8());
  // E-mails, password hashes and reset links are no other local user's to read.
  SqliteDatabase::makePrivateFolder(m_serverFolder);
  SqliteDatabase::makePrivateFolder(outboxPath());
  openDatabase();
  setUpProviders();
  loadSigningKey(m_options.signingKey);
  restoreSession();
  // The starting point for checkSessionStillHeld, which compares later values with this one.
  m_dataVersion = dataVersion();
  m_sessionWatch = std::make_unique<SqliteChangeWatcher>(m_serverFolder + "/auth.sqlite",
                                                         m_options.sessionCheckIntervalMs);
  connect(m_sessionWatch.get(), &SqliteChangeWatcher::mayHaveChanged, this,
          &EmbeddedAuth::checkSessionStillHeld);
}

EmbeddedAuth::~EmbeddedAuth() = default;

qint64 EmbeddedAuth::now() const { return m_options.currentMs(); }

QString EmbeddedAuth::outboxPath() const { return m_serverFolder + "/outbox"; }

void EmbeddedAuth::openDatabase() {
  // Database failures surface as AuthError through this handler, which is why the methods here
  // that tolerate them catch that type.
  m_db = std::make_unique<SqliteDatabase>(m_serverFolder + "/auth.sqlite", [](const std::string&) {
    throw authError("internal-error");
  });
  // SQLite lets a UNIQUE column hold many NULLs, so anonymous accounts without an address can
  // coexist while two accounts can never share one.
  m_db->exec(
      "CREATE TABLE IF NOT EXISTS users (uid TEXT PRIMARY KEY, email TEXT UNIQUE,"
      " password_hash TEXT, email_verified INTEGER NOT NULL DEFAULT 0,"
      " anonymous INTEGER NOT NULL, providers TEXT NOT NULL, display_name TEXT,"
      " created_ms INTEGER NOT NULL, last_sign_in_ms INTEGER NOT NULL)");
  // Keyed by the token's hash: reading this table does not yield a token that could be put into a
  // session file.
  m_db->exec(
      "CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
      " signed_in_ms INTEGER NOT NULL)");
  m_db->exec(
      "CREATE TABLE IF NOT EXISTS action_codes (code_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
      " mode TEXT NOT NULL, email TEXT NOT NULL, expires_ms INTEGER NOT NULL)");
  m_throttle = std::make_unique<SignInThrottle>(*m_db);
}

// SQLite changes this number on a connection only when another connection has committed; this
// connection's own writes leave it as it was.
qint64 EmbeddedAuth::dataVersion() {
  SqliteStatement statement(*m_db, "PRAGMA data_version");
  return statement.step() ? statement.integer(0) : 0;
}

// Asks the database, not the cached user, whether this device's session still stands. The join
// makes a session whose account is gone count as ended, and a database error also gives none.
std::optional<std::string> EmbeddedAuth::sessionUid() {
  if (!m_user || m_sessionHash.isEmpty()) return std::nullopt;
  try {
    SqliteStatement statement(*m_db,
                              "SELECT s.uid FROM sessions s JOIN users u ON u.uid = s.uid"
                              " WHERE s.token_hash = ?1");
    statement.bind(1, m_sessionHash.toStdString());
    if (statement.step() && statement.text(0) == m_user->uid) return m_user->uid;
  } catch (const AuthError&) {
  }
  return std::nullopt;
}

bool EmbeddedAuth::accountExists(const std::string& uid) {
  SqliteStatement statement(*m_db, "SELECT 1 FROM users WHERE uid = ?1");
  statement.bind(1, uid);
  return statement.step();
}

// Runs whenever the watcher suspects a change. If the version is still 7 as at the last look, it
// returns without querying the session; if it is now 8, the session is looked up and ended when
// its row or account is gone.
void EmbeddedAuth::checkSessionStillHeld() {
  if (!m_user) return;
  try {
    // Only another connection's commit can have ended the session.
    const qint64 version = dataVersion();
    if (version == m_dataVersion) return;
    m_dataVersion = version;
  } catch (const AuthError&) {
    return;
  }
  if (sessionUid()) return;
  // endSession emits authStateChanged itself, so listeners hear of the sign-out before they hear
  // its cause.
  endSession();
  emit sessionEnded();
}

// Must come before the password is checked: a zero wait lets the try go on, any other throws with
// the time left. The last argument tells the throttle whether this device currently holds a
// session of that very account.
void EmbeddedAuth::requirePasswordTry(const std::string& uid) {
  if (const qint64 waitMs = m_throttle->passwordWaitMs(uid, m_source, now(), sessionUid() == uid))
    throw auth_rules::signInLocked(waitMs);
}

// Leaves the back-off to requirePasswordTry, which callers run first. A failure is counted before
// the throw, and a success clears the count for this account and device only.
void EmbeddedAuth::checkPassword(const std::string& uid, const std::string& password) {
  if (!hasPasswordProvider(uid) || !PasswordHasher::verify(password, passwordHashOf(uid))) {
    m_throttle->recordWrongPassword(uid, m_source, now());
    throw authError("wrong-password");
  }
  m_throttle->clear(uid, m_source);
}

// Touches reset codes only; a verification link already mailed to the account stays usable.
void EmbeddedAuth::voidResetCodes(const std::string& uid) {
  SqliteStatement(*m_db, "DELETE FROM action_codes WHERE uid = ?1 AND mode = ?2")
      .bind(1, uid)
      .bind(2, kResetMode)
      .step();
}

// The first non-empty source wins: the option, the environment, the build setting, then the key
// file. Tokens signed with one key do not verify with another, so changing the source invalidates
// those already issued.
void EmbeddedAuth::loadSigningKey(QByteArray configured) {
  if (configured.isEmpty()) configured = qgetenv(kSigningKeySetting);
  if (configured.isEmpty()) configured = QByteArray(MERIDALE_AUTH_TOKEN_KEY);
  if (!configured.isEmpty()) {
    m_signingKey = configured;
    return;
  }
  // No key configured: one random key per installation, readable by its owner only.
  const QString keyPath = m_serverFolder + "/token_signing.key";
  m_signingKey = readSigningKey(keyPath);
  // The key is read back from the file instead of being taken from the generator, because another
  // process may have published its own first and all must sign with the same one.
  if (m_signingKey.isEmpty() && publishSigningKey(keyPath)) m_signingKey = readSigningKey(keyPath);
  if (m_signingKey.isEmpty()) throw authError("internal-error");
}

// Builds the user afresh from its row, or gives none when the row is gone. Absent address and
// display name stay unset instead of becoming empty strings.
std::optional<AuthUser> EmbeddedAuth::loadUser(const std::string& uid) {
  SqliteStatement statement(*m_db,
                            "SELECT email, email_verified, anonymous, providers, display_name"
                            " FROM users WHERE uid = ?1");
  statement.bind(1, uid);
  if (!statement.step()) return std::nullopt;
  AuthUser user;
  user.uid = uid;
  if (!statement.isNull(0)) user.email = statement.text(0);
  user.emailVerified = statement.integer(1) != 0;
  user.isAnonymous = statement.integer(2) != 0;
  // Parsing without exceptions: text that is not a JSON array yields a user with no providers, and
  // entries that are not strings are skipped.
  const auto providers = ordered_json::parse(statement.text(3), nullptr, false);
  if (providers.is_array())
    for (const auto& p : providers)
      if (p.is_string()) user.providerIds.push_back(p.get<std::string>());
  if (!statement.isNull(4)) user.displayName = statement.text(4);
  return user;
}

// Addresses are stored normalized, so the lookup has to normalize too or it would miss existing
// accounts.
std::optional<std::string> EmbeddedAuth::uidForEmail(const std::string& email) {
  SqliteStatement statement(*m_db, "SELECT uid FROM users WHERE email = ?1");
  statement.bind(1, normalizedEmail(email));
  if (!statement.step()) return std::nullopt;
  return statement.text(0);
}

// Hash of a random password nobody knows, made with the iteration count of new accounts so that
// checking against it takes comparable work. It is computed once and kept, since hashing is
// deliberately slow.
const std::string& EmbeddedAuth::unknownAccountHash() {
  if (m_unknownAccountHash.empty())
    m_unknownAccountHash =
        PasswordHasher::hash(AuthCrypto::randomToken().toStdString(), m_options.passwordIterations);
  return m_unknownAccountHash;
}

// Empty both for a missing account and for one without a password.
std::string EmbeddedAuth::passwordHashOf(const std::string& uid) {
  SqliteStatement statement(*m_db, "SELECT password_hash FROM users WHERE uid = ?1");
  statement.bind(1, uid);
  if (!statement.step() || statement.isNull(0)) return {};
  return statement.text(0);
}

// Decided by the provider list, not by whether a hash is stored, so linking and unlinking must
// keep the two in step.
bool EmbeddedAuth::hasPasswordProvider(const std::string& uid) {
  const auto user = loadUser(uid);
  if (!user) return false;
  const auto& ids = user->providerIds;
  return std::find(ids.begin(), ids.end(), kPasswordProvider) != ids.end();
}

// The reference points into m_user and dies when that is reset or replaced; methods that do so
// copy what they need first.
const AuthUser& EmbeddedAuth::requireUser() const {
  if (!m_user) throw authError("no-current-user");
  return *m_user;
}

// Replaces this device's session with a new one for the account. A throw from `recheck` comes
// before any row or member has changed, so the earlier session is still held.
void EmbeddedAuth::startSession(const std::string& uid, const std::function<void()>& recheck) {
  const QByteArray token = AuthCrypto::randomToken();
  const std::string tokenHash = hashText(token);
  const qint64 signedIn = now();
  // In one write transaction: a reset on another device since the sign-in's proof was read
  // is seen by `recheck`, so no session it would have ended starts after it.
  m_db->transaction([&] {
    if (recheck) recheck();
    // One device holds one session: the row of the previous one goes in the same transaction that
    // adds the new one.
    if (!m_sessionHash.isEmpty())
      SqliteStatement(*m_db, "DELETE FROM sessions WHERE token_hash = ?1")
          .bind(1, m_sessionHash.toStdString())
          .step();
    SqliteStatement(*m_db,
                    "INSERT INTO sessions (token_hash, uid, signed_in_ms) VALUES (?1, ?2, ?3)")
        .bind(1, tokenHash)
        .bind(2, uid)
        .bind(3, signedIn)
        .step();
    SqliteStatement(*m_db, "UPDATE users SET last_sign_in_ms = ?2 WHERE uid = ?1")
        .bind(1, uid)
        .bind(2, signedIn)
        .step();
  });
  m_sessionHash = QByteArray::fromStdString(tokenHash);
  m_sessionSignedInMs = signedIn;
  // A device that held a session is the owner's: others' guesses do not lock it out.
  m_throttle->trust(uid, m_source, signedIn);
  // The only place the token itself is stored; restoreSession hashes it again to find the row.
  const ordered_json session = {{"session", token.toStdString()}};
  if (!writeOwnerOnly(m_sessionPath, QByteArray::fromStdString(session.dump())))
    throw authError("internal-error");
  // Loaded before the signal because subscribers read currentUser() when it arrives.
  m_user = loadUser(uid);
  m_cachedToken.clear();
  emit authStateChanged();
}

// Harmless when nothing is held: the delete is skipped, a missing file is ignored and no signal is
// sent. The user is cleared before the signal, so listeners already see the signed-out state.
void EmbeddedAuth::endSession() {
  if (!m_sessionHash.isEmpty())
    SqliteStatement(*m_db, "DELETE FROM sessions WHERE token_hash = ?1")
        .bind(1, m_sessionHash.toStdString())
        .step();
  QFile::remove(m_sessionPath);
  m_sessionHash.clear();
  m_cachedToken.clear();
  const bool wasSignedIn = m_user.has_value();
  m_user.reset();
  if (wasSignedIn) emit authStateChanged();
}

// A missing file simply means signed out. A file that is malformed, or whose session or account no
// longer exists, is removed so the next start does not try it again. No signal is needed here, as
// subscribers are given the current state when they subscribe.
void EmbeddedAuth::restoreSession() {
  QFile file(m_sessionPath);
  if (!file.open(QIODevice::ReadOnly)) return;
  const auto session = ordered_json::parse(file.readAll().toStdString(), nullptr, false);
  file.close();
  if (!session.is_object() || !session.value("session", ordered_json()).is_string()) {
    QFile::remove(m_sessionPath);
    return;
  }
  const std::string tokenHash =
      hashText(QByteArray::fromStdString(session["session"].get<std::string>()));
  SqliteStatement statement(*m_db, "SELECT uid, signed_in_ms FROM sessions WHERE token_hash = ?1");
  statement.bind(1, tokenHash);
  if (!statement.step()) {
    QFile::remove(m_sessionPath);
    return;
  }
  m_user = loadUser(statement.text(0));
  if (!m_user) {
    QFile::remove(m_sessionPath);
    return;
  }
  m_sessionHash = QByteArray::fromStdString(tokenHash);
  // Keeps the original sign-in time, so restarting the app does not make an old sign-in count as
  // recent for account deletion.
  m_sessionSignedInMs = statement.integer(1);
}

// Writes just the provider column, as a JSON array such as ["password","google.com"]. The caller
// reloads m_user afterwards.
void EmbeddedAuth::saveProviders(const AuthUser& user) {
  ordered_json providers = user.providerIds;
  SqliteStatement(*m_db, "UPDATE users SET providers = ?2 WHERE uid = ?1")
      .bind(1, user.uid)
      .bind(2, providers.dump())
      .step();
}

QCoro::Task<AuthUser> EmbeddedAuth::signInAnonymously() {
  // Repeated calls return the same anonymous account instead of leaving an abandoned one behind
  // each time.
  if (m_user && m_user->isAnonymous) co_return AuthUser(*m_user);
  const std::string uid = auth_rules::newUid();
  SqliteStatement(*m_db,
                  "INSERT INTO users (uid, anonymous, providers, created_ms, last_sign_in_ms)"
                  " VALUES (?1, 1, '[]', ?2, ?2)")
      .bind(1, uid)
      .bind(2, now())
      .step();
  startSession(uid);
  co_return AuthUser(*m_user);
}

QCoro::Task<AuthSignInResult> EmbeddedAuth::createUserWithEmailAndPassword(std::string email,
                                                                           std::string password) {
  // The cheap checks run first and the slow hash last; when several things are wrong, the first
  // check decides the error code.
  if (!plausibleEmail(email)) throw authError("invalid-email");
  auth_rules::requireStrongPassword(password);
  if (uidForEmail(email)) throw authError("email-already-in-use");
  const std::string uid = auth_rules::newUid();
  SqliteStatement(*m_db,
                  "INSERT INTO users (uid, email, password_hash, anonymous, providers, created_ms,"
                  " last_sign_in_ms) VALUES (?1, ?2, ?3, 0, '[\"password\"]', ?4, ?4)")
      .bind(1, uid)
      .bind(2, normalizedEmail(email))
      .bind(3, PasswordHasher::hash(password, m_options.passwordIterations))
      .bind(4, now())
      .step();
  startSession(uid);
  co_return AuthSignInResult{*m_user, true};
}

QCoro::Task<AuthSignInResult> EmbeddedAuth::signInWithEmailAndPassword(std::string email,
                                                                       std::string password) {
  if (!plausibleEmail(email)) throw authError("invalid-email");
  // An unknown address fails like a wrong password, after as long a check, so a stranger
  // cannot learn which addresses have accounts.
  const auto uid = uidForEmail(email);
  // Also taken by an account that signs in only through another provider, so its existence is not
  // revealed either.
  if (!uid || !hasPasswordProvider(*uid)) {
    // Counted like an account's guesses, so the back-off tells nothing either.
    const std::string key = "address:" + normalizedEmail(email);
    requirePasswordTry(key);
    PasswordHasher::verify(password, unknownAccountHash());
    m_throttle->recordWrongPassword(key, m_source, now());
    throw authError("INVALID_LOGIN_CREDENTIALS");
  }
  requirePasswordTry(*uid);
  // Read before the check so that startSession can tell whether the password changed in between.
  const std::string checkedHash = passwordHashOf(*uid);
  try {
    checkPassword(*uid, password);
  } catch (const AuthError& error) {
    // Merged with the unknown-address error; others, such as the back-off's, pass through
    // unchanged.
    if (error.code() == "wrong-password") throw authError("INVALID_LOGIN_CREDENTIALS");
    throw;
  }
  // A reset on another device while the password was checked ended what the old one opened.
  startSession(*uid, [&] {
    // If a reset replaced hash A with B after A was checked, the comparison fails and no session
    // starts, although the password was right a moment ago.
    if (passwordHashOf(*uid) != checkedHash) throw authError("INVALID_LOGIN_CREDENTIALS");
  });
  co_return AuthSignInResult{*m_user, false};
}

QCoro::Task<AuthUser> EmbeddedAuth::linkWithEmailAndPassword(std::string email,
                                                             std::string password) {
  co_return linkPassword(email, password);
}

AuthUser EmbeddedAuth::linkPassword(const std::string& email, const std::string& password) {
  AuthUser user = requireUser();
  if (std::find(user.providerIds.begin(), user.providerIds.end(), kPasswordProvider) !=
      user.providerIds.end())
    throw authError("provider-already-linked");
  if (!plausibleEmail(email)) throw authError("invalid-email");
  auth_rules::requireStrongPassword(password);
  // The account's own address is allowed, so a user who already has one through a provider can add
  // a password to it.
  if (const auto owner = uidForEmail(email); owner && *owner != user.uid)
    throw authError("email-already-in-use");
  user.providerIds.push_back(kPasswordProvider);
  // A code mailed before the account had this address and password must not set one.
  voidResetCodes(user.uid);
  SqliteStatement(
      *m_db,
      "UPDATE users SET email = ?2, password_hash = ?3, anonymous = 0, email_verified = 0"
      " WHERE uid = ?1")
      .bind(1, user.uid)
      .bind(2, normalizedEmail(email))
      .bind(3, PasswordHasher::hash(password, m_options.passwordIterations))
      .step();
  saveProviders(user);
  m_user = loadUser(user.uid);
  // The cached token's claims were built from the user before the link, so the next request must
  // sign a new one.
  m_cachedToken.clear();
  return *m_user;
}

QCoro::Task<AuthUser> EmbeddedAuth::unlink(std::string providerId) {
  AuthUser user = requireUser();
  auto found = std::find(user.providerIds.begin(), user.providerIds.end(), providerId);
  if (found == user.providerIds.end()) throw authError("no-such-provider");
  user.providerIds.erase(found);
  saveProviders(user);
  forgetIdentities(user.uid, providerId);
  // Clearing the hash keeps the old password from working, and voiding the reset codes keeps a
  // link mailed earlier from setting a new one.
  if (providerId == kPasswordProvider) {
    SqliteStatement(*m_db, "UPDATE users SET password_hash = NULL WHERE uid = ?1")
        .bind(1, user.uid)
        .step();
    voidResetCodes(user.uid);
  }
  m_user = loadUser(user.uid);
  co_return AuthUser(*m_user);
}

// The address must belong to the current user before any password is tried, so this cannot be used
// to guess at another account or add to its count.
QCoro::Task<void> EmbeddedAuth::reauthenticateWithEmailAndPassword(std::string email,
                                                                   std::string password) {
  const AuthUser& user = requireUser();
  const auto uid = uidForEmail(email);
  if (!uid) throw authError("user-not-found");
  if (*uid != user.uid) throw authError("user-mismatch");
  requirePasswordTry(*uid);
  checkPassword(*uid, password);
  renewSignInTime();
  co_return;
}

// Updates the member and the row together, since the member serves this run and the row the next
// start. The cached token goes because it carries the old sign-in time.
void EmbeddedAuth::renewSignInTime() {
  m_sessionSignedInMs = now();
  SqliteStatement(*m_db, "UPDATE sessions SET signed_in_ms = ?2 WHERE token_hash = ?1")
      .bind(1, m_sessionHash.toStdString())
      .bind(2, m_sessionSignedInMs)
      .step();
  m_cachedToken.clear();
}

QCoro::Task<void> EmbeddedAuth::reload() {
  const std::string uid = requireUser().uid;
  // The session row is checked as well as the account: a session revoked elsewhere ends here even
  // though the user still exists.
  SqliteStatement statement(*m_db, "SELECT uid FROM sessions WHERE token_hash = ?1");
  statement.bind(1, m_sessionHash.toStdString());
  auto user = statement.step() ? loadUser(uid) : std::nullopt;
  if (!user) {
    endSession();
    throw authError("user-not-found");
  }
  m_user = user;
  co_return;
}

QCoro::Task<std::string> EmbeddedAuth::getIdToken(bool forceRefresh) {
  requireUser();
  const qint64 nowS = now() / 1000;
  // With a lifetime of 3600 s, a token signed at second 1000 expires at 4600; at 4299 there are
  // 301 s left and it is reused, at 4300 it is replaced.
  if (!forceRefresh && !m_cachedToken.empty() && m_cachedTokenExpiry - nowS > kTokenRenewalMarginS)
    co_return std::string(m_cachedToken);
  // Another device may have deleted the account or ended this session.
  co_await reload();
  // reload throws when the session is gone, so a user is present from here on.
  const AuthUser& fresh = *m_user;
  const ordered_json claims =
      auth_rules::identityClaims(fresh, "meridale-embedded-auth", nowS,
                                 m_options.tokenLifetimeSeconds, m_sessionSignedInMs / 1000);
  m_cachedToken = IdToken::sign(claims, m_signingKey);
  m_cachedTokenExpiry = nowS + m_options.tokenLifetimeSeconds;
  co_return std::string(m_cachedToken);
}

void EmbeddedAuth::requireDeletable() const {
  const AuthUser& user = requireUser();
  // An anonymous account has no sign-in to repeat: asking for one would make it undeletable.
  if (user.isAnonymous) return;
  // With the default of 300 s, a sign-in 300000 ms old still passes and one of 300001 ms fails.
  // The widening to 64 bits comes before the multiplication, which would overflow an int beyond
  // about 2147483 s.
  if (now() - m_sessionSignedInMs > qint64(m_options.recentLoginSeconds) * 1000)
    throw authError("requires-recent-login");
}

QCoro::Task<void> EmbeddedAuth::checkDeleteUser() {
  requireDeletable();
  co_return;
}

QCoro::Task<void> EmbeddedAuth::deleteUser() {
  requireDeletable();
  // Copied because endSession resets the user this name comes from.
  const std::string uid = requireUser().uid;
  SqliteStatement(*m_db, "DELETE FROM users WHERE uid = ?1").bind(1, uid).step();
  // Covers all devices, not just this one; the others find their session missing at their next
  // check and sign out.
  SqliteStatement(*m_db, "DELETE FROM sessions WHERE uid = ?1").bind(1, uid).step();
  SqliteStatement(*m_db, "DELETE FROM action_codes WHERE uid = ?1").bind(1, uid).step();
  forgetIdentities(uid, {});
  endSession();
  co_return;
}

QCoro::Task<void> EmbeddedAuth::signOut() {
  endSession();
  co_return;
}

}  // namespace meridale
