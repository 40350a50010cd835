// The sign-in methods of EmbeddedAuth that go through an OpenID provider (Google): the
// browser sign-in on this device, then the embedded cloud's check of the provider's token
// and the account it belongs to.
#include <QPointer>
#include <algorithm>

#include "platform/auth/embedded_auth.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/oidc/browser_sign_in.h"
#include "platform/oidc/oidc_directory.h"
#include "platform/oidc/provider_token_verifier.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

bool linksProvider(const AuthUser& user, const std::string& providerId) {
  return std::find(user.providerIds.begin(), user.providerIds.end(), providerId) !=
         user.providerIds.end();
}

// Whoever signed up with an address they do not own must not leave a way in for its owner
// to inherit: an address links other sign-in methods only once proven.
void requireProvenAddress(const AuthUser& user) {
  if (user.email && !user.emailVerified) throw auth_rules::error("unverified-email");
}

}  // namespace

void EmbeddedAuth::setUpProviders() {
  m_db->exec(
      "CREATE TABLE IF NOT EXISTS provider_identities (provider_id TEXT NOT NULL,"
      " subject TEXT NOT NULL, uid TEXT NOT NULL, PRIMARY KEY (provider_id, subject))");
  const OidcProviderConfig& google = m_options.google;
  if (!google.configured()) return;
  m_providerDirectory = std::make_unique<OidcDirectory>(
      OidcDirectory::Options{.discoveryUrl = google.discoveryUrl, .nowMs = m_options.nowMs});
  m_providerVerifier = std::make_unique<ProviderTokenVerifier>(
      ProviderTokenVerifier::Options{.discoveryUrl = google.discoveryUrl,
                                     .audience = google.clientId,
                                     .nowMs = m_options.nowMs,
                                     .minimumKeyRefreshMs = m_options.providerKeyRefreshMs});
  m_browser = std::make_unique<BrowserSignIn>(m_options.browser);
}

void EmbeddedAuth::cancelProviderSignIn() {
  if (m_browser) m_browser->cancel();
}

QCoro::Task<ProviderIdentity> EmbeddedAuth::providerIdentity(std::string providerId) {
  if (!m_browser || providerId != m_options.google.providerId)
    throw auth_rules::error("unavailable");
  QPointer<EmbeddedAuth> self(this);
  const ProviderCredential credential =
      co_await m_browser->signIn(m_options.google, *m_providerDirectory);
  if (!self) throw auth_rules::error("web-context-canceled");
  // From here on the embedded cloud's side: it trusts the provider's signature, not the device.
  ProviderIdentity identity =
      co_await m_providerVerifier->verify(credential.idToken, credential.rawNonce);
  if (!self) throw auth_rules::error("web-context-canceled");
  co_return identity;
}

std::optional<std::string> EmbeddedAuth::uidForIdentity(const std::string& providerId,
                                                        const std::string& subject) {
  SqliteStatement statement(
      *m_db, "SELECT uid FROM provider_identities WHERE provider_id = ?1 AND subject = ?2");
  statement.bind(1, providerId).bind(2, subject);
  if (!statement.step()) return std::nullopt;
  return statement.text(0);
}

QCoro::Task<AuthSignInResult> EmbeddedAuth::signInWithProvider(std::string providerId) {
  const ProviderIdentity identity = co_await providerIdentity(providerId);
  if (const auto uid = uidForIdentity(providerId, identity.subject)) {
    // A reset on another device meanwhile may have unlinked the identity.
    startSession(*uid, [&] {
      if (uidForIdentity(providerId, identity.subject) != uid)
        throw auth_rules::error("user-not-found");
    });
    co_return AuthSignInResult{*m_user, false};
  }
  // The address belongs to an account that signs in another way: the person signs in with
  // that and links the provider, so nobody takes over an account by its address alone.
  const bool takesEmail = identity.email && identity.emailVerified;
  if (takesEmail && uidForEmail(*identity.email))
    throw auth_rules::error("account-exists-with-different-credential");
  const std::string uid = auth_rules::newUid();
  m_db->transaction([&] {
    SqliteStatement insert(*m_db,
                           "INSERT INTO users (uid, email, email_verified, anonymous, providers,"
                           " display_name, created_ms, last_sign_in_ms)"
                           " VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?6)");
    insert.bind(1, uid);
    if (takesEmail)
      insert.bind(2, auth_rules::normalizedEmail(*identity.email)).bind(3, qint64(1));
    else
      insert.bindNull(2).bind(3, qint64(0));
    insert.bind(4, ordered_json::array({providerId}).dump());
    if (identity.displayName)
      insert.bind(5, *identity.displayName);
    else
      insert.bindNull(5);
    insert.bind(6, now()).step();
    SqliteStatement(
        *m_db, "INSERT INTO provider_identities (provider_id, subject, uid) VALUES (?1, ?2, ?3)")
        .bind(1, providerId)
        .bind(2, identity.subject)
        .bind(3, uid)
        .step();
  });
  startSession(uid);
  co_return AuthSignInResult{*m_user, true};
}

QCoro::Task<AuthUser> EmbeddedAuth::linkWithProvider(std::string providerId,
                                                     ConfirmProviderLink confirm) {
  if (linksProvider(requireUser(), providerId)) throw auth_rules::error("provider-already-linked");
  const std::string uid = requireUser().uid;
  if (!m_browser || providerId != m_options.google.providerId)
    throw auth_rules::error("unavailable");
  if (const auto stored = loadUser(uid)) requireProvenAddress(*stored);
  const ProviderIdentity identity = co_await providerIdentity(providerId);
  // The person may have signed out or in as someone else while the browser was open.
  if (!m_user || m_user->uid != uid) throw auth_rules::error("no-current-user");
  AuthUser user = *loadUser(uid);
  if (linksProvider(user, providerId)) throw auth_rules::error("provider-already-linked");
  requireProvenAddress(user);
  if (const auto owner = uidForIdentity(providerId, identity.subject); owner && *owner != uid)
    throw auth_rules::error("credential-already-in-use");
  if (confirm) {
    QPointer<EmbeddedAuth> self(this);
    const bool agreed = co_await confirm(providerId, identity.email);
    if (!self || !agreed) throw auth_rules::error("web-context-canceled");
    if (!m_user || m_user->uid != uid) throw auth_rules::error("no-current-user");
  }
  // The checks and the insert in one write transaction: a reset or a first proof of the
  // address on another device either committed before, and is seen here (this session
  // ended, the address proven anew), or waits for this link and then removes it.
  m_db->transaction([&] {
    if (sessionUid() != uid) throw auth_rules::error("user-not-found");
    user = *loadUser(uid);
    if (linksProvider(user, providerId)) throw auth_rules::error("provider-already-linked");
    requireProvenAddress(user);
    if (const auto owner = uidForIdentity(providerId, identity.subject); owner && *owner != uid)
      throw auth_rules::error("credential-already-in-use");
    user.providerIds.push_back(providerId);
    // An account without an address takes the provider's verified one, unless another has it.
    const bool takesEmail =
        !user.email && identity.email && identity.emailVerified && !uidForEmail(*identity.email);
    SqliteStatement(
        *m_db, "INSERT INTO provider_identities (provider_id, subject, uid) VALUES (?1, ?2, ?3)")
        .bind(1, providerId)
        .bind(2, identity.subject)
        .bind(3, uid)
        .step();
    SqliteStatement(*m_db, "UPDATE users SET anonymous = 0 WHERE uid = ?1").bind(1, uid).step();
    if (takesEmail)
      SqliteStatement(*m_db, "UPDATE users SET email = ?2, email_verified = 1 WHERE uid = ?1")
          .bind(1, uid)
          .bind(2, auth_rules::normalizedEmail(*identity.email))
          .step();
    if (!user.displayName && identity.displayName)
      SqliteStatement(*m_db, "UPDATE users SET display_name = ?2 WHERE uid = ?1")
          .bind(1, uid)
          .bind(2, *identity.displayName)
          .step();
    saveProviders(user);
  });
  m_user = loadUser(uid);
  m_cachedToken.clear();
  co_return AuthUser(*m_user);
}

QCoro::Task<void> EmbeddedAuth::reauthenticateWithProvider(std::string providerId) {
  const std::string uid = requireUser().uid;
  const ProviderIdentity identity = co_await providerIdentity(providerId);
  if (!m_user || m_user->uid != uid) throw auth_rules::error("no-current-user");
  if (uidForIdentity(providerId, identity.subject) != uid) throw auth_rules::error("user-mismatch");
  renewSignInTime();
}

void EmbeddedAuth::forgetProviderLinks(const std::string& uid) {
  auto user = loadUser(uid);
  if (!user) return;
  auto& ids = user->providerIds;
  ids.erase(std::remove_if(ids.begin(), ids.end(),
                           [](const std::string& id) { return id != kPasswordProvider; }),
            ids.end());
  saveProviders(*user);
  forgetIdentities(uid, {});
}

void EmbeddedAuth::forgetIdentities(const std::string& uid, const std::string& providerId) {
  SqliteStatement statement(
      *m_db, providerId.empty()
                 ? "DELETE FROM provider_identities WHERE uid = ?1"
                 : "DELETE FROM provider_identities WHERE uid = ?1 AND provider_id = ?2");
  statement.bind(1, uid);
  if (!providerId.empty()) statement.bind(2, providerId);
  statement.step();
}

}  // namespace meridale
