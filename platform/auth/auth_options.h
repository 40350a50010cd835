#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

#include "platform/cloud_rules/password_hasher.h"
#include "platform/mail/mail_delivery.h"
#include "platform/oidc/browser_sign_in.h"
#include "platform/oidc/oidc_provider_config.h"

namespace meridale {

/// The options of both authentication services, so start-up and tests set them one way.
/// Fields marked "embedded" or "remote" are read by that service only; the others by both.
struct AuthOptions {
  /// Remote: the server, an https address or http to this machine only.
  QUrl serverAddress;
  /// Embedded: folder of the accounts database, the signing key and the outbox; empty means
  /// "cloud" in the app's data folder.
  QString serverFolder;
  /// This device's session file; empty means "auth_session.json" in the app's data folder
  /// (embedded) or "cloud_session.json" in its config folder (remote).
  QString sessionPath;
  /// Embedded: key for identity tokens; empty means the setting MERIDALE_AUTH_TOKEN_KEY
  /// (environment, then build setting), else a random key generated once and kept owner-only.
  QByteArray signingKey;
  /// Embedded: how verification and reset mails leave this machine; the default keeps them in
  /// the outbox (the app passes MailSettings::fromEnvironment()).
  MailSettings mail;
  /// Embedded: PBKDF2 iterations of a new password hash.
  int passwordIterations = PasswordHasher::kDefaultIterations;
  /// Google sign-in; without a client identifier it is "unavailable".
  OidcProviderConfig google;
  /// How the sign-in opens the browser and what the browser shows when it is done.
  BrowserSignIn::Options browser;
  /// Embedded: how often the cloud may fetch the provider's keys again for an unknown key id,
  /// in ms.
  qint64 providerKeyRefreshMs = 30000;
  /// The clock, in ms since the epoch; empty means the system clock.
  std::function<qint64()> nowMs;
  /// Remote: how long one request may take, from sending to the whole answer.
  std::chrono::milliseconds requestTimeout{30000};
  /// Account deletion needs a sign-in at most this old, in s (the remote server's own limit).
  int recentLoginSeconds = 300;
  /// Embedded: lifetime of an identity token, in s.
  int tokenLifetimeSeconds = 3600;
  /// Embedded: how often the accounts database is looked at for this device's session ending,
  /// in ms, where the system cannot say when the database changes.
  int sessionCheckIntervalMs = 250;

  /// The time by `nowMs`, in ms since the epoch.
  qint64 currentMs() const { return nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch(); }
};

}  // namespace meridale
