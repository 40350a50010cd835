#include "server/provider_accounts.h"

#include <QDateTime>
#include <algorithm>

#include "platform/cloud_rules/auth_rules.h"
#include "server/pg_connection.h"

namespace meridale {

using nlohmann::ordered_json;

ProviderAccounts::ProviderAccounts(PgConnection& db, AccountStorage& accounts,
                                   std::function<qint64()> nowMs)
    : m_db(db), m_accounts(accounts), m_nowMs(std::move(nowMs)) {}

std::optional<std::string> ProviderAccounts::uidForIdentity(const std::string& providerId,
                                                            const std::string& subject) {
  const auto rows =
      m_db.exec("SELECT uid FROM provider_identities WHERE provider_id = $1 AND subject = $2",
                {providerId, subject});
  if (rows.rows() == 0) return std::nullopt;
  return rows.text(0, 0);
}

bool ProviderAccounts::emailTaken(const std::string& email) {
  return m_db.exec("SELECT 1 FROM users WHERE email = $1", {auth_rules::normalizedEmail(email)})
             .rows() > 0;
}

AccountStorage::Session ProviderAccounts::signIn(const std::string& providerId,
                                                 const ProviderIdentity& identity) {
  if (const auto uid = uidForIdentity(providerId, identity.subject))
    // A reset meanwhile may have unlinked the identity.
    return m_accounts.startSession(*uid, false, [&] {
      if (uidForIdentity(providerId, identity.subject) != uid)
        throw auth_rules::error("user-not-found");
    });
  // Nobody takes over an account by its address alone: its owner links the provider.
  const bool takesEmail = identity.email && identity.emailVerified;
  if (takesEmail && emailTaken(*identity.email))
    throw auth_rules::error("account-exists-with-different-credential");
  const std::string uid = auth_rules::newUid();
  const std::string now = std::to_string(m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch());
  try {
    m_db.transaction([&] {
      m_db.exec(
          "INSERT INTO users (uid, email, email_verified, anonymous, providers, display_name,"
          " created_ms, last_sign_in_ms) VALUES ($1, NULLIF($2, ''), $3, false, $4,"
          " NULLIF($5, ''), $6, $6)",
          {uid, takesEmail ? auth_rules::normalizedEmail(*identity.email) : std::string(),
           takesEmail ? "true" : "false", ordered_json::array({providerId}).dump(),
           identity.displayName.value_or(""), now});
      m_db.exec("INSERT INTO provider_identities (provider_id, subject, uid) VALUES ($1, $2, $3)",
                {providerId, identity.subject, uid});
    });
  } catch (const PgError& error) {
    // Another request took the address or the identity in the meantime.
    if (error.sqlState() == "23505")
      throw auth_rules::error("account-exists-with-different-credential");
    throw;
  }
  return m_accounts.startSession(uid, true);
}

AuthUser ProviderAccounts::link(const std::string& sessionToken, const std::string& providerId,
                                const ProviderIdentity& identity) {
  const std::string uid = m_accounts.resume(sessionToken).user.uid;
  try {
    m_db.transaction([&] {
      // The checks and the insert under the account's row lock: a reset or a first proof of
      // the address either committed before, and is seen here (its ended session, its
      // unlinked providers), or waits for this link and then removes it.
      const auto rows = m_db.exec(
          "SELECT email, email_verified, providers FROM users WHERE uid = $1 FOR UPDATE", {uid});
      if (rows.rows() == 0) throw auth_rules::error("user-not-found");
      if (m_db.exec("SELECT 1 FROM sessions WHERE uid = $1 AND token_hash = $2",
                    {uid, auth_rules::secretHash(QByteArray::fromStdString(sessionToken))})
              .rows() == 0)
        throw auth_rules::error("user-not-found");
      const bool hasEmail = !rows.isNull(0, 0);
      auto providers = ordered_json::parse(rows.text(0, 2), nullptr, false);
      if (!providers.is_array()) providers = ordered_json::array();
      for (const auto& linked : providers)
        if (linked == providerId) throw auth_rules::error("provider-already-linked");
      // Whoever signed up with an address they do not own must not leave a way in for its
      // owner to inherit: an address links other sign-in methods only once proven.
      if (hasEmail && rows.text(0, 1) != "t") throw auth_rules::error("unverified-email");
      if (const auto owner = uidForIdentity(providerId, identity.subject); owner && *owner != uid)
        throw auth_rules::error("credential-already-in-use");
      providers.push_back(providerId);
      // An account without an address takes the provider's verified one, unless another has it.
      const bool takesEmail =
          !hasEmail && identity.email && identity.emailVerified && !emailTaken(*identity.email);
      m_db.exec("INSERT INTO provider_identities (provider_id, subject, uid) VALUES ($1, $2, $3)",
                {providerId, identity.subject, uid});
      m_db.exec(
          "UPDATE users SET anonymous = false, providers = $2,"
          " display_name = COALESCE(display_name, NULLIF($3, '')) WHERE uid = $1",
          {uid, providers.dump(), identity.displayName.value_or("")});
      if (takesEmail)
        m_db.exec("UPDATE users SET email = $2, email_verified = true WHERE uid = $1",
                  {uid, auth_rules::normalizedEmail(*identity.email)});
    });
  } catch (const PgError& error) {
    if (error.sqlState() == "23505") throw auth_rules::error("credential-already-in-use");
    throw;
  }
  return m_accounts.resume(sessionToken).user;
}

void ProviderAccounts::reauthenticate(const std::string& sessionToken,
                                      const std::string& providerId,
                                      const ProviderIdentity& identity) {
  const std::string uid = m_accounts.resume(sessionToken).user.uid;
  if (uidForIdentity(providerId, identity.subject) != uid) throw auth_rules::error("user-mismatch");
  m_accounts.renewSignInTime(sessionToken);
}

AuthUser ProviderAccounts::unlink(const std::string& sessionToken, const std::string& providerId) {
  AuthUser user = m_accounts.unlink(sessionToken, providerId);
  m_db.exec("DELETE FROM provider_identities WHERE uid = $1 AND provider_id = $2",
            {user.uid, providerId});
  return user;
}

}  // namespace meridale
