/*
 * Assembles the provider's settings at run time, with environment variables taking precedence over
 * values compiled in.
 */
#include "platform/oidc/oidc_provider_config.h"

#include "meridale_config.h"

namespace meridale {

namespace {

QString settingOf(const char* name, const char* built) {
  // A variable set to an empty string counts as unset, so it cannot blank out the built value.
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? QString::fromUtf8(built) : value;
}

}  // namespace

OidcProviderConfig OidcProviderConfig::google() {
  return {.providerId = "google.com",
          .discoveryUrl = QUrl(settingOf("MERIDALE_GOOGLE_DISCOVERY_URL",
                                         MERIDALE_GOOGLE_DISCOVERY_URL)),
          .clientId = settingOf("MERIDALE_GOOGLE_CLIENT_ID", MERIDALE_GOOGLE_CLIENT_ID).trimmed(),
          .clientSecret = qEnvironmentVariable("MERIDALE_GOOGLE_CLIENT_SECRET")};
}

}  // namespace meridale
