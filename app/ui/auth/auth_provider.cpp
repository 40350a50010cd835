/*
 * Holds one process-wide list of sign-in methods, written by configure and read through
 * providers(), and builds the default list that can be passed to it.
 */
#include "app/ui/auth/auth_provider.h"

#include "app/utils/sign_in_switches.h"
#include "platform/auth/auth_service.h"
#include "platform/oidc/oidc_provider_config.h"

namespace meridale {

namespace {

constexpr const char* kAppleProviderId = "apple.com";

// The vector lives as long as the process, so references from providers() stay valid, but a later
// configure changes their contents and invalidates iterators.
std::vector<AuthProvider>& configuredProviders() {
  static std::vector<AuthProvider> providers;
  return providers;
}

}  // namespace

AuthProvider VellGoogleProvider::provider() {
  return {AuthProvider::Kind::oauth, AuthService::kGoogleProvider};
}

QString VellGoogleProvider::clientId() { return OidcProviderConfig::google().clientId; }

bool VellGoogleProvider::isConfigured() { return OidcProviderConfig::google().configured(); }

void AuthProviderRegistry::configure(std::vector<AuthProvider> providers) {
  configuredProviders() = std::move(providers);
}

const std::vector<AuthProvider>& AuthProviderRegistry::providers() { return configuredProviders(); }

// With Google on and Apple allowed the result is password, Google, Apple; with both off it is
// password alone.
std::vector<AuthProvider> defaultAuthProviders(bool withGoogle) {
  std::vector<AuthProvider> providers = {{AuthProvider::Kind::email, AuthService::kPasswordProvider}};
  if (withGoogle) providers.push_back(VellGoogleProvider::provider());
  if (isAppleSignInAllowed) providers.push_back({AuthProvider::Kind::oauth, kAppleProviderId});
  return providers;
}

}  // namespace meridale
