// The sign-in methods of RemoteAuth that go through an OpenID provider (Google): the browser
// sign-in runs on this device and the server checks the provider's token.
#include <QPointer>
#include <algorithm>

#include "platform/auth/remote_auth.h"
#include "platform/cloud_rules/auth_rules.h"
#include "platform/cloud_rules/provider_token.h"
#include "platform/oidc/browser_sign_in.h"
#include "platform/oidc/oidc_directory.h"

namespace meridale {

using nlohmann::ordered_json;

void RemoteAuth::setUpProviders() {
  const OidcProviderConfig& google = m_options.google;
  if (!google.configured()) return;
  m_providerDirectory = std::make_unique<OidcDirectory>(
      OidcDirectory::Options{.discoveryUrl = google.discoveryUrl, .nowMs = m_options.nowMs});
  m_browser = std::make_unique<BrowserSignIn>(m_options.browser);
}

void RemoteAuth::cancelProviderSignIn() {
  if (m_browser) m_browser->cancel();
}

QCoro::Task<ordered_json> RemoteAuth::providerCredential(const std::string& providerId) {
  if (!m_browser || providerId != m_options.google.providerId)
    throw auth_rules::error("unavailable");
  QPointer<RemoteAuth> self(this);
  const ProviderCredential credential =
      co_await m_browser->signIn(m_options.google, *m_providerDirectory);
  if (!self) throw auth_rules::error("web-context-canceled");
  co_return ordered_json{
      {"providerId", providerId}, {"idToken", credential.idToken}, {"nonce", credential.rawNonce}};
}

QCoro::Task<AuthSignInResult> RemoteAuth::signInWithProvider(std::string providerId) {
  ordered_json body = co_await providerCredential(providerId);
  auto starting = startSession("provider/signIn", std::move(body));
  co_return co_await std::move(starting);
}

QCoro::Task<AuthUser> RemoteAuth::linkWithProvider(std::string providerId,
                                                   ConfirmProviderLink confirm) {
  const auto& linked = requireUser().providerIds;
  if (std::find(linked.begin(), linked.end(), providerId) != linked.end())
    throw auth_rules::error("provider-already-linked");
  if (!m_browser || providerId != m_options.google.providerId)
    throw auth_rules::error("unavailable");
  // The server refuses an address nobody has proven yet; asked first, so no browser opens
  // for it (and a proof made on another device counts).
  if (!requireUser().emailVerified && requireUser().email) {
    auto reloading = reload();
    co_await std::move(reloading);
    if (!requireUser().emailVerified && requireUser().email)
      throw auth_rules::error("unverified-email");
  }
  ordered_json body = co_await providerCredential(providerId);
  if (confirm) {
    QPointer<RemoteAuth> self(this);
    // For showing only: the server checks the token before it links anything.
    const bool agreed = co_await confirm(
        providerId, ProviderToken::unverifiedEmail(body["idToken"].get<std::string>()));
    if (!self || !agreed) throw auth_rules::error("web-context-canceled");
  }
  auto linking = callWithSession("provider/link", std::move(body));
  const ordered_json answer = co_await std::move(linking);
  takeUser(answer.value("user", ordered_json()));
  // The token's claims name the old sign-in methods.
  m_idToken.clear();
  co_return AuthUser(*m_user);
}

QCoro::Task<void> RemoteAuth::reauthenticateWithProvider(std::string providerId) {
  requireUser();
  ordered_json body = co_await providerCredential(providerId);
  auto proving = callWithSession("provider/reauthenticate", std::move(body));
  co_await std::move(proving);
  // The next token carries the new sign-in time.
  m_idToken.clear();
}

}  // namespace meridale
