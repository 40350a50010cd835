/*
 * Checks an identity token against the provider's current keys. `verify` gathers the issuer from
 * the directory, the audience, the nonce's hash and the time into one expectation, then tries the
 * cached keys and, only for an unknown key, a refreshed set. Other refusals leave at the first try
 * without a fetch.
 */
#include "platform/oidc/provider_token_verifier.h"

#include <QDateTime>

#include "platform/cloud_rules/auth_error.h"
#include "platform/cloud_rules/auth_rules.h"

namespace meridale {

// `m_directory` is built from `m_options`, not from the moved-from parameter, so `m_options` must
// stay declared before it.
ProviderTokenVerifier::ProviderTokenVerifier(Options options)
    : m_options(std::move(options)),
      m_directory({.discoveryUrl = m_options.discoveryUrl,
                   .nowMs = m_options.nowMs,
                   .minimumKeyRefreshMs = m_options.minimumKeyRefreshMs}) {}

qint64 ProviderTokenVerifier::nowS() const {
  return (m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch()) / 1000;
}

QCoro::Task<ProviderIdentity> ProviderTokenVerifier::verify(std::string idToken,
                                                            std::string rawNonce) {
  if (!configured()) throw auth_rules::error("unavailable");
  if (rawNonce.empty()) throw auth_rules::error("invalid-credential");
  const OidcEndpoints endpoints = co_await m_directory.endpoints();
  const ProviderTokenExpectation expected{.issuer = endpoints.issuer,
                                          .audience = m_options.audience.toStdString(),
                                          .nonceHash = ProviderToken::nonceHash(rawNonce),
                                          .nowS = nowS()};
  try {
    co_return ProviderToken::verify(idToken, co_await m_directory.keys(), expected);
  } catch (const UnknownProviderKey&) {
    // The provider may have rotated its keys since they were fetched.
  }
  // Placed after the handler because C++ allows no `co_await` inside a `catch` block.
  try {
    co_return ProviderToken::verify(idToken, co_await m_directory.keys(true), expected);
  } catch (const UnknownProviderKey&) {
    throw AuthError("invalid-credential",
                    "The identity token was refused: its key is not one the provider publishes.");
  }
}

}  // namespace meridale
