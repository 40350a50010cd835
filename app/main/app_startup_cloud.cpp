// The cloud services start-up uses: the embedded cloud's, or those of a meridale-cloud
// server, and this device's messaging with them.
#include "app/main/app_startup.h"
#include "platform/oidc/oidc_provider_config.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/locale_resolution.h"
#include "app/services/notifications/push_registry_setup.h"
#include "app/services/update/shipped_changelog.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/sheets/snack_bar.h"
#include "packages/core/generate_id.h"
#include "packages/core/server_api_client.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/app_server/cloud_app_server.h"
#include "platform/auth/embedded_auth.h"
#include "platform/auth/remote_auth.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/document_store/remote_document_store.h"
#include "platform/file_store/embedded_file_store.h"
#include "platform/file_store/remote_file_store.h"
#include "platform/mail/smtp_plugin_client.h"
#include "platform/messaging/embedded_messaging.h"
#include "platform/messaging/remote_messaging.h"
#include "platform/sqlite/damaged_database.h"

namespace meridale {

namespace {

constexpr const char* kCloudDatabaseSetAside =
    "Set aside a damaged database of the embedded cloud; starting again.";
constexpr const char* kCloudDatabaseNotSetAside =
    "Could not set aside a damaged database of the embedded cloud.";
constexpr const char* kRestoredFromDeviceCache =
    "The embedded cloud held no documents; wrote back this device's cached ones.";
constexpr const char* kNotRestoredFromDeviceCache =
    "Could not write this device's cached documents back into the embedded cloud.";

// The embedded cloud's databases: its documents, its accounts, its push bindings.
constexpr const char* kCloudDatabases[] = {"documents.sqlite", "auth.sqlite",
                                           "push_bindings.sqlite"};

std::optional<std::string> signedInUid(const AuthService& auth) {
  const auto user = auth.currentUser();
  return user ? std::optional<std::string>(user->uid) : std::nullopt;
}

// The documents on a meridale-cloud server; this device's cache and queue for that server
// stay apart from any other's, so nothing written for one is sent to another.
std::unique_ptr<DocumentStore> makeRemoteDocumentStore(const QUrl& server,
                                                       const QString& dataFolder,
                                                       AuthService& auth) {
  const QByteArray serverKey =
      QCryptographicHash::hash(server.adjusted(QUrl::StripTrailingSlash).toEncoded(),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  // No push token yet: this device's messages come from its own hub, not over the socket.
  return std::make_unique<RemoteDocumentStore>(RemoteDocumentStore::Options{
      .server = server,
      .currentUid = [&auth] { return signedInUid(auth); },
      .idToken = [&auth](bool forceRefresh) -> QCoro::Task<std::optional<std::string>> {
        if (!auth.currentUser()) co_return std::nullopt;
        std::string token = co_await auth.getIdToken(forceRefresh);
        co_return token;
      },
      .clientDatabasePath =
          dataFolder + "/cloud/remote-" + QString::fromLatin1(serverKey) + ".sqlite-client"});
}

// This device's messaging without the embedded application server.
std::unique_ptr<PushInfrastructure> startLocalMessaging(const QString& cloudFolder) {
  auto push = std::make_unique<PushInfrastructure>();
  push->messaging = std::make_unique<EmbeddedMessaging>(EmbeddedMessaging::Options{
      .hubPath = cloudFolder + "/push_hub.sqlite", .makeToken = [] { return generateId(); }});
  return push;
}

// This device's messaging over a meridale-cloud's device socket.
std::unique_ptr<PushInfrastructure> startRemoteMessaging(RemoteDocumentStore& documents) {
  auto push = std::make_unique<PushInfrastructure>();
  push->messaging = std::make_unique<RemoteMessaging>(
      RemoteMessaging::Options{.makeToken = [] { return generateId(); }}, documents.connection());
  return push;
}

}  // namespace

QString cloudSetting(const QStringList& arguments, const QString& environment) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--cloud" && i + 1 < arguments.size()) return arguments[i + 1].trimmed();
    if (arguments[i].startsWith("--cloud=")) return arguments[i].mid(8).trimmed();
  }
  return environment.trimmed().isEmpty() ? QStringLiteral("embedded") : environment.trimmed();
}

bool usesEmbeddedCloud(const QString& cloud) {
  return cloud.isEmpty() || cloud.compare("embedded", Qt::CaseInsensitive) == 0;
}
QString AppStartup::cloudFolder() const {
  return m_options.cloudFolder.isEmpty() ? m_options.dataFolder + "/cloud" : m_options.cloudFolder;
}

BrowserSignIn::Options AppStartup::browserSignInOptions() {
  return {
      .openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); },
      // In the language the app shows now, which may have changed since start-up.
      .donePageText =
          [this] {
            return lookupAppLocalizationsFor(
                       m_settings ? LocaleController::persistedLocale(*m_settings) : std::nullopt)
                ->authBrowserSignInDone();
          }};
}

void AppStartup::startEmbeddedCloud() {
  const QString cloud = cloudFolder();
  EmbeddedAuth::Options authOptions;
  authOptions.serverFolder = cloud;
  authOptions.sessionPath = m_options.dataFolder + "/auth_session.json";
  authOptions.mail = MailSettings::fromEnvironment();
  authOptions.mail.smtpClient = std::make_shared<SmtpPluginClient>();
  authOptions.google = OidcProviderConfig::google();
  authOptions.browser = browserSignInOptions();
  auto auth = std::make_unique<EmbeddedAuth>(std::move(authOptions));
  m_embeddedAuth = auth.get();
  m_auth = std::move(auth);
  const auto currentUid = [auth = m_auth.get()] { return signedInUid(*auth); };
  const QString serverPath = cloud + "/documents.sqlite";
  const QString clientPath = m_options.dataFolder + "/cloud/documents.sqlite-client";
  restoreFromDeviceCache(serverPath, clientPath);
  auto documents = std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
      .databasePath = serverPath,
      .currentUid = currentUid,
      .clientDatabasePath = clientPath,
      // The server side decides by the session the auth layer still holds, so a session
      // ended on another device loses access at once.
      .sessionUid = [auth = m_embeddedAuth] { return auth->sessionUid(); }});
  m_embeddedDocuments = documents.get();
  m_documents = std::move(documents);
  // The embedded cloud stands in for the operator who publishes each release's notes.
  seedShippedChangelog(m_embeddedDocuments->databasePath());
  m_files = std::make_shared<EmbeddedFileStore>(cloud + "/files", currentUid);
  ImageCache::shared()->setLocalPictureFolder(cloud + "/files");
}

void AppStartup::restoreFromDeviceCache(const QString& serverPath, const QString& clientPath) {
  // A new or emptied embedded cloud (set aside, or a file cut to nothing) would otherwise
  // wipe what this device still caches of the account: the user's own data, not a copy.
  try {
    m_restored = restoreServerFromClientCache(
        serverPath, clientPath,
        [auth = m_embeddedAuth](const std::string& uid) { return auth->accountExists(uid); });
  } catch (const std::exception& error) {
    VellLogger::error<AppStartup>(kNotRestoredFromDeviceCache, {.error = LogError(error.what())});
    return;
  }
  if (!m_restored) return;
  VellLogger::warning<AppStartup>(
      kRestoredFromDeviceCache,
      {.data = nlohmann::ordered_json{{"documents", m_restored->documents},
                                      {"entities", m_restored->entities},
                                      {"copy", m_restored->clientCopy.toStdString()}}});
}

void AppStartup::announceRestoredDocuments() {
  QWidget* root = rootView();
  if (!m_restored || !root) return;
  const int entities = std::exchange(m_restored, std::nullopt)->entities;
  const AppLocalizations& texts = AppLocalizations::of(root);
  SnackBar::show(root, texts.shellErrorRestoredFromDevice(
                           entities, AppNumberFormat::of(root, nullptr).integer(entities)));
}

void AppStartup::startRemoteCloud(const QUrl& server) {
  // Each throws std::invalid_argument for an address that is neither https nor loopback http,
  // which ends start-up on the failure screen.
  m_auth = std::make_unique<RemoteAuth>(RemoteAuth::Options{.serverAddress = server,
                                                            .google = OidcProviderConfig::google(),
                                                            .browser = browserSignInOptions()});
  m_documents = makeRemoteDocumentStore(server, m_options.dataFolder, *m_auth);
  m_files = std::make_shared<RemoteFileStore>(RemoteFileStore::Options{
      .serverAddress = server,
      .identityToken = [auth = m_auth.get()]() -> QCoro::Task<std::optional<std::string>> {
        if (!auth->currentUser()) co_return std::nullopt;
        std::string token = co_await auth->getIdToken();
        co_return token;
      }});
  ServerApiClient::setBaseAddressOverride(cloudAppServerAddress(server));
}

void AppStartup::startMessaging() {
  auto* remoteDocuments = dynamic_cast<RemoteDocumentStore*>(m_documents.get());
  if (m_embeddedAuth && m_embeddedDocuments)
    m_push = startPushInfrastructure(cloudFolder(), *m_embeddedAuth, *m_embeddedDocuments);
  else if (remoteDocuments)
    m_push = startRemoteMessaging(*remoteDocuments);
  else
    m_push = startLocalMessaging(cloudFolder());
}

QStringList AppStartup::damagedCloudDatabases() const {
  if (!usesEmbeddedCloud(m_options.cloud)) return {};
  QStringList damaged;
  for (const char* name : kCloudDatabases) {
    const QString path = cloudFolder() + "/" + name;
    if (isDamagedDatabase(path)) damaged << path;
  }
  return damaged;
}

std::optional<StartupFailureApp::Recovery> AppStartup::damagedCloudRecovery() {
  // The embedded cloud is where this computer's accounts and documents live, not a copy: it
  // is never replaced unasked, and what is set aside is kept.
  const QStringList damaged = damagedCloudDatabases();
  if (damaged.isEmpty() || !m_options.restart) return std::nullopt;
  QStringList names;
  for (const QString& path : damaged) names << QFileInfo(path).fileName();
  const auto texts = lookupAppLocalizationsFor(
      m_settings ? LocaleController::persistedLocale(*m_settings) : std::nullopt);
  return StartupFailureApp::Recovery{
      .explanation = texts->shellErrorSetAsideDescription(names.join(", ")),
      .action = texts->shellErrorSetAsideAction(),
      .run = [damaged, restart = m_options.restart] {
        for (const QString& path : damaged) {
          try {
            const QString aside = setAsideDamagedDatabase(path);
            VellLogger::warning<AppStartup>(
                kCloudDatabaseSetAside,
                {.data = nlohmann::ordered_json{{"path", path.toStdString()},
                                                {"copy", aside.toStdString()}}});
          } catch (const std::exception& error) {
            // Started again, the app shows the same screen.
            VellLogger::error<AppStartup>(kCloudDatabaseNotSetAside,
                                          {.error = LogError(error.what())});
          }
        }
        restart();
      }};
}

DeviceMessaging* AppStartup::messaging() const {
  return m_push ? m_push->messaging.get() : nullptr;
}
}  // namespace meridale
