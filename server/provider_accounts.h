#pragma once

#include <functional>
#include <string>

#include "platform/cloud_rules/provider_token.h"
#include "server/account_storage.h"

namespace meridale {

class PgConnection;

/// Accounts that sign in with an OpenID provider (Google), once the provider's identity
/// token has been checked: the identity it names is linked to one account. The same rules as
/// the embedded cloud: a provider identity signs in its account or creates one; an address
/// that an account signing in otherwise holds answers
/// "account-exists-with-different-credential"; another account's identity answers
/// "credential-already-in-use"; an account whose address is not yet proven links no provider
/// ("unverified-email"). The table is `AccountStorage`'s. Works on one worker's connection;
/// failures are `AuthError`s and `PgError`s.
class ProviderAccounts {
 public:
  ProviderAccounts(PgConnection& db, AccountStorage& accounts, std::function<qint64()> nowMs);

  AccountStorage::Session signIn(const std::string& providerId, const ProviderIdentity& identity);
  AuthUser link(const std::string& sessionToken, const std::string& providerId,
                const ProviderIdentity& identity);
  /// Proves the session's user again; "user-mismatch" when the identity is someone else's.
  void reauthenticate(const std::string& sessionToken, const std::string& providerId,
                      const ProviderIdentity& identity);
  /// Unlinks like `AccountStorage::unlink`, and forgets the provider identity.
  AuthUser unlink(const std::string& sessionToken, const std::string& providerId);

 private:
  std::optional<std::string> uidForIdentity(const std::string& providerId,
                                            const std::string& subject);
  bool emailTaken(const std::string& email);

  PgConnection& m_db;
  AccountStorage& m_accounts;
  std::function<qint64()> m_nowMs;
};

}  // namespace meridale
