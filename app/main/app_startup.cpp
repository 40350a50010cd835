#include "app/main/app_startup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/locale_resolution.h"
#include "app/main/auth_action_handler.h"
#include "app/main/cache_migration.h"
#include "app/main/meridale_app.h"
#include "app/main/route_guard_reader.h"
#include "app/main/startup_failure_app.h"
#include "app/pages/entity/add/add_entity_page_wrapper.h"
#include "app/pages/entity/details/entity_details_page.h"
#include "app/pages/entity/edit/edit_entity_page.h"
#include "app/pages/entity/share/share_sheets.h"
#include "app/pages/home/foreground_messages.h"
#include "app/pages/home/home_page_wrapper.h"
#include "app/pages/not_found/not_found_pages.h"
#include "app/pages/onboarding/onboarding_pages.h"
#include "app/pages/settings/changelog/changelog_pages.h"
#include "app/pages/settings/settings_pages.h"
#include "app/routing/app_routes.h"
#include "app/routing/navigator_key.h"
#include "app/routing/router.h"
#include "app/routing/router_view.h"
#include "app/services/cloud_storage/cloud_storage_service.h"
#include "app/services/crash_reporting/crash_reporting_setup.h"
#include "app/services/crash_reporting/package_info.h"
#include "app/services/demo_mode/demo_mode.h"
#include "app/services/notifications/push_registry_setup.h"
#include "app/services/push/background_push_handler.h"
#include "app/services/push/home_widget_service.h"
#include "app/services/push/push_message_handlers.h"
#include "app/services/start_at_login/start_at_login.h"
#include "app/services/stats/stat_service.h"
#include "app/services/update/shipped_changelog.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/auth/auth_provider.h"
#include "app/ui/auth/reset_password_page.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/intents/share_bulk_tag_entity_intent.h"
#include "app/ui/sheets/loading_task_bottom_sheet.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/utils/sfx_service.h"
#include "app/utils/title_bar_strip.h"
#include "app/utils/window_toolbar.h"
#include "app/window/app_window_listener.h"
#include "meridale_config.h"
#include "packages/core/core.h"
#include "packages/core/generate_id.h"
#include "packages/core/server_api_client.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/analytics/embedded_analytics.h"
#include "platform/app_server/cloud_app_server.h"
#include "platform/auth/embedded_auth.h"
#include "platform/oidc/oidc_provider_config.h"
#include "platform/auth/remote_auth.h"
#include "platform/box_store/box_store.h"
#include "platform/crash_reporting/embedded_crash_reporting.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/document_store/remote_document_store.h"
#include "platform/file_store/embedded_file_store.h"
#include "platform/file_store/remote_file_store.h"
#include "platform/messaging/remote_messaging.h"
#include "platform/notifications/local_notifications.h"
#include "platform/updates/appcast_update_checker.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

const QSize kDefaultMinWindowSize(400, 700);

// Work started and not awaited: its failure is logged, never seen by start-up.
QCoro::Task<> unawaited(QCoro::Task<> work, const char* what) {
  try {
    co_await std::move(work);
  } catch (const std::exception& error) {
    VellLogger::error<AppStartup>(what, {.error = LogError(error)});
  }
}

std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error";
  }
}

// Registers `service` with its own dispose step, awaited when it is a task.
template <class T>
T& registerService(ServiceLocator& locator, std::unique_ptr<T> service) {
  return locator.registerSingleton<T>(std::move(service), [](T& registered) -> QCoro::Task<> {
    if constexpr (std::is_void_v<decltype(registered.dispose())>) {
      registered.dispose();
    } else {
      co_await registered.dispose();
    }
  });
}

// Each page change becomes a navigation breadcrumb of later crash reports.
void recordNavigation(Router& router) {
  QObject::connect(&router, &Router::locationChanged, &router,
                   [from = router.currentLocation()](const QString& to) mutable {
                     if (auto crashReporting = CrashReporting::current())
                       crashReporting->recordNavigation(from, to);
                     from = to;
                   });
}

// A fresh picture warms the image cache of the window that shows it.
void warmImageCache(QWidget* context, const QString& url) {
  ImageCache::of(context)->fetch(url, 0, context, [](const ImageResult&) {});
}

// MERIDALE_LOG=enabled prints the log, which the core set-up makes silent.
bool logSwitchedOn() { return consoleLogSwitchedOn(); }

Qt::WindowFlags regularWindowFlags() { return WindowOperations::regularWindowFlags(); }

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

AppStartup::AppStartup(StartupOptions options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_locator(m_options.locator ? m_options.locator : &ServiceLocator::instance()),
      m_window(std::make_unique<MainWindow>()),
      m_pendingLink(m_options.initialLink) {
  if (m_options.boxFolder.isEmpty()) m_options.boxFolder = BoxStore::defaultFolder();
  if (m_options.dataFolder.isEmpty())
    m_options.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (m_options.tzdataPath.isEmpty()) m_options.tzdataPath = ZoneDatabase::kSystemFile;
  if (!m_options.makeAppManager) {
    // The "settings" box is open by the time start-up makes the store.
    m_options.makeAppManager = [this](AuthService& auth, DocumentStore& documents,
                                      ServiceLocator& locator) {
      return std::make_unique<AppManager>(
          auth, documents, locator,
          AppManager::Options{.settings = m_settings ? &m_settings->box() : nullptr});
    };
  }
  if (!m_options.makeSystemManager) {
    m_options.makeSystemManager = [this](WindowOperations& window, BoxStore& boxes) {
      return std::make_unique<SystemManager>(
          window, boxes, SystemManager::Options{.navigate = [this](const QString& location) {
            if (m_router) m_router->go(location);
          }});
    };
  }
  if (!m_options.makeLocationManager) {
    m_options.makeLocationManager = [](DocumentStore& documents) {
      return std::make_unique<LocationManager>(documents);
    };
  }
  m_window->setWindowTitle(QString());
  m_window->resize(400, 760);
  // A reminder whose moment passed while the app was closed shows once, marked as missed.
  LocalNotifications::forThisThread().setLateMarker([this](NotificationContent content, qint64) {
    const auto texts = lookupAppLocalizationsFor(
        m_settings ? LocaleController::persistedLocale(*m_settings) : std::nullopt);
    content.title = texts->remindersMissedTitle(content.title);
    return content;
  });
  // With no notification server on the desktop, a due notification shows in the window.
  QObject::connect(&LocalNotifications::forThisThread(), &LocalNotifications::inAppNoticeRequested,
                   m_window.get(), [this](const QString& title, const QString& body) {
                     if (QWidget* root = m_window->rootView())
                       SnackBar::show(root, body.isEmpty() ? title : title + '\n' + body);
                   });
}

AppStartup::~AppStartup() { LocalNotifications::forThisThread().setLateMarker({}); }

void AppStartup::step(const char* function, int number, const char* what) {
  const QString name = QString("%1.%2").arg(function).arg(number);
  m_timeline.begin(name);
  VellLogger::debug<AppStartup>(QString("Start-up step %1: %2").arg(name, what).toStdString());
}

QCoro::Task<> AppStartup::main() {
  // Quiet from the first line: the core set-up would make it silent only at its step.
  VellLogger::init(logSwitchedOn() ? LogMode::enabled : LogMode::silent, false);
  // 1. The host made the Qt application, the user-interface binding.
  // 2. ICU carries the date-formatting data of every locale: nothing to load.
  step("main", 3, "install the global error hooks");
  installErrorHooks();
  step("main", 4, "package information");
  const PackageInfo package = PackageInfo::current();
  QCoreApplication::setApplicationVersion(QString::fromStdString(package.version));
  step("main", 5, "start crash reporting and run the app inside it");
  startCrashReporting(crashReportingOptions(package),
                      std::make_shared<EmbeddedCrashReporting>(EmbeddedCrashReporting::Options{
                          .folder = m_options.dataFolder + "/crash_reports"}));
  co_await startApp();
}

QCoro::Task<> AppStartup::startApp() {
  step("startApp", 1, "start loading the tick sound");
  startDetached(SfxService::instance().init());
  step("startApp", 2, "read the system version");
  // Only macOS 26 and later use the taller strip; this desktop keeps the regular one.
  macOS26OrLater() = false;
  // 3. Screen orientation does not apply to a desktop window.
  step("startApp", 4, "initialise the services");
  std::exception_ptr failure;
  try {
    co_await initApp();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const std::string text = describe(failure);
    VellLogger::error<AppStartup>("App initialization failed. Showing the startup failure screen.",
                                  {.error = LogError(text), .stackTrace = StackTrace::current()});
    co_await revealStartupFailureWindow();
    m_failure = QString::fromStdString(text);
    m_window->setRootView(new StartupFailureApp(*m_failure));
    m_timeline.end();
    co_return;
  }

  step("startApp", 5, "write the first-run flag");
  if (!m_general->box().containsKey(QString(GeneralBox::kIsFirstRun.key)))
    co_await m_general->set(GeneralBox::kIsFirstRun, false);

  step("startApp", 6, "read the sign-in and configuration state");
  const bool needsAuth = !m_locator->get<AppManager>().isAuthenticated();
  const bool hasServerConfigs = m_locator->get<LocationManager>().configs().has_value();

  step("startApp", 7, "choose the first location");
  const QString location = chooseInitialLocation(needsAuth, hasServerConfigs);
  VellLogger::info<AppStartup>(
      ("Initial location determined: " + location).toStdString(),
      {.data = Json{{"needsAuth", needsAuth}, {"hasServerConfigs", hasServerConfigs}}});

  // 8. Router::go always updates the reported location.
  step("startApp", 9, "build the router");
  m_router = std::make_unique<Router>(appRouterConfig(location, [this] {
    // The guards read whatever services are registered at each navigation.
    return readRouteGuardValues(*m_locator, m_auth.get(), m_general ? &*m_general : nullptr);
  }));
  recordNavigation(*m_router);
  registerHomePage(m_router->registry(),
                   [this] { return homePageServices(*m_locator, m_settings->box()); });
  registerOnboardingPages(m_router->registry(), m_settings->box(), *m_locator, *m_router);
  registerAddEntityPage(m_router->registry(), *m_locator, m_settings->box());
  registerSettingsPages(m_router->registry(), m_settings->box(), [this] {
    SettingsPageServices services = settingsPageServices(*m_locator);
    services.auth = m_auth.get();
    services.toggleSystemTrayMode = [this](bool enable) {
      return m_locator->get<SystemManager>().toggleSystemTrayMode(enable);
    };
    services.setAlwaysOnTop = [this](bool onTop) { m_windowOperations->setAlwaysOnTop(onTop); };
    services.setResizable = [this](bool resizable) {
      if (!resizable) {
        m_window->setFixedSize(m_window->size());
        return;
      }
      m_window->setMinimumSize(kDefaultMinWindowSize);
      m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    };
    services.deleteSignedInUser = [this]() -> QCoro::Task<> {
      if (!m_auth->currentUser()) co_return;
      AccountDeletion deletion(accountDeletionServices());
      co_await deletion.deleteUserAndData();
    };
    services.signOutOfProviders = [this] { return m_auth->signOut(); };
    services.themeBubbleShown = [this] {
      const MeridaleApp* root = rootView();
      return root && root->themeMode().bubbleShown();
    };
    services.setThemeBubbleShown = [this](bool shown) {
      if (MeridaleApp* root = rootView()) root->themeMode().setBubbleShown(shown);
    };
    services.signedInEmail = [this]() -> std::optional<std::string> {
      const std::optional<AuthUser> user = m_auth->currentUser();
      return user ? user->email : std::nullopt;
    };
    services.deleteAccount = [this](QWidget* context) -> QCoro::Task<> {
      AccountDeletion deletion(accountDeletionServices());
      co_await deletion.deleteAccount(m_locator->get<AppManager>(), context,
                                      [this] { return m_auth->signOut(); });
    };
    return services;
  });
  registerOnboardingChoicePages(m_router->registry(), m_settings->box(), m_general->box(), *m_auth,
                                *m_locator);
  registerSignInAndSetupPages(m_router->registry(), m_settings->box(), *m_locator, *m_auth);
  registerEditEntityPage(m_router->registry(),
                         [this] { return editEntityPageServices(*m_locator, m_settings->box()); });
  registerEntityDetailsPage(m_router->registry(), [this] {
    return entityDetailsServices(*m_locator, m_settings->box());
  });
  m_router->registry().registerPage("VellForgotPasswordPage",
                                    [this](const RouterState&, const std::any&) -> QWidget* {
                                      return new VellForgotPasswordPage(*m_auth, m_settings->box());
                                    });
  m_router->registry().registerPage(
      "ResetPasswordPage", [this](const RouterState& state, const std::any&) -> QWidget* {
        const auto* args = std::any_cast<QStringList>(&state.extra);
        ResetPasswordPage::Options options;
        if (args && args->size() == 2) {
          options.code = args->at(0);
          options.email = args->at(1);
        }
        options.finishSignIn = [this]() -> QCoro::Task<bool> {
          co_return co_await m_locator->get<AppManager>().init(true);
        };
        options.onDone = [this] { m_router->go(kHomeLocation); };
        return new ResetPasswordPage(*m_auth, m_settings->box(), std::move(options));
      });
  if (m_documents) registerChangelogPages(m_router->registry(), m_settings->box(), *m_documents);
  registerNotFoundPages(m_router->registry(), m_settings->box());

  step("startApp", 10, "read the saved theme mode");
  const auto saved = ThemeModeController::readSaved(*m_preferences);
  const ThemeMode themeMode = saved ? saved->mode : ThemeMode::dark;

  step("startApp", 11, "create the language controller");
  m_locale = std::make_unique<LocaleController>(*m_settings);

  step("startApp", 12, "record the app opening");
  startDetached(StatService::logAppOpen());
  startDetached(EventsRecorder::instance().recordEvent(usage_events::kAppOpened));

  step("startApp", 13, "mount the root view");
  appRunner(themeMode, *m_locale, *m_router);

  step("startApp", 14, "what's new after an update");
  const QString installed = QString::fromStdString(PackageInfo::current().version);
  const std::optional<QString> lastRun = m_general->get(GeneralBox::kLastRunVersion);
  if (lastRun != installed) {
    co_await m_general->set(GeneralBox::kLastRunVersion, installed);
    // A first run (no last version) has nothing to catch up on.
    if (lastRun)
      startDetached(
          m_locator->get<UpdateService>().showWhatsNewAfterUpdate(lastRun->toStdString()));
  }
  m_timeline.end();
  if (!m_pendingLink.isEmpty()) openLink(std::exchange(m_pendingLink, {}));
}

void AppStartup::openLink(const QString& link) {
  if (!rootView() || !m_router) {
    m_pendingLink = link;
    return;
  }
  if (!m_authActions) {
    m_authActions = std::make_unique<AuthActionHandler>(AuthActionHandler::Services{
        .auth = [this] { return m_auth.get(); },
        .context = [this]() -> QWidget* { return rootView(); },
        .openResetPage =
            [this](const QString& code, const QString& email) {
              if (m_router) m_router->go(kResetPasswordLocation, QStringList{code, email});
            }});
  }
  startDetached([](QPointer<AuthActionHandler> handler, QString link) -> QCoro::Task<> {
    if (handler) co_await handler->open(std::move(link));
  }(m_authActions.get(), link));
}

QString AppStartup::cloudFolder() const {
  return m_options.cloudFolder.isEmpty() ? m_options.dataFolder + "/cloud" : m_options.cloudFolder;
}

void AppStartup::startEmbeddedCloud() {
  const QString cloud = cloudFolder();
  EmbeddedAuth::Options authOptions;
  authOptions.serverFolder = cloud;
  authOptions.sessionPath = m_options.dataFolder + "/auth_session.json";
  authOptions.mail = MailSettings::fromEnvironment();
  auto auth = std::make_unique<EmbeddedAuth>(std::move(authOptions));
  m_embeddedAuth = auth.get();
  m_auth = std::move(auth);
  const auto currentUid = [auth = m_auth.get()] { return signedInUid(*auth); };
  auto documents = std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
      .databasePath = cloud + "/documents.sqlite",
      .currentUid = currentUid,
      .clientDatabasePath = m_options.dataFolder + "/cloud/documents.sqlite-client",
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

void AppStartup::startRemoteCloud(const QUrl& server) {
  // Each throws std::invalid_argument for an address that is neither https nor loopback http,
  // which ends start-up on the failure screen.
  m_auth = std::make_unique<RemoteAuth>(RemoteAuth::Options{.serverAddress = server});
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

QString AppStartup::chooseInitialLocation(bool needsAuth, bool hasServerConfigs) const {
  if (!needsAuth) {
    // A signed-in user whose store heard nothing from the server and has no cache to show
    // cannot be shown "/home" yet.
    const bool stranded = m_locator->get<AppManager>().serverUnreachableAtStart();
    return stranded ? kInternetRequiredLocation : kHomeLocation;
  }
  return hasServerConfigs ? kWelcomeLocation : kInternetRequiredLocation;
}

void AppStartup::appRunner(ThemeMode themeMode, LocaleController& locale, Router& router) {
  m_window->setRootView(new MeridaleApp(
      router, themeMode,
      {.locator = m_locator,
       .settings = &m_settings->box(),
       .localeController = &locale,
       .preferences = m_preferences.get(),
       .supportEmail = deploymentSetting("MERIDALE_SUPPORT_EMAIL", MERIDALE_SUPPORT_EMAIL),
       .updatesConfigured =
           !deploymentSetting("MERIDALE_UPDATE_FEED_URL", MERIDALE_UPDATE_FEED_URL).isEmpty(),
       .checkPushRegistration =
           [locator = m_locator] {
             startDetached(checkPermissionsAndRegisterForNotifications(*locator));
           },
       .showShareEntitySheet =
           [this](QWidget* context, const Entity& entity) {
             startDetached(ShareEntitySheet::show(context, entity, shareEnvironment()));
           },
       .showShareBulkSheet =
           [this](QWidget* context, const ShareBulkTagEntityIntent& group) {
             startDetached(ShareBulkEntityTagSheet::show(context, group.tags, group.entities,
                                                         shareEnvironment()));
           }}));
}

ShareEnvironment AppStartup::shareEnvironment() const {
  return ShareEnvironment::of(m_locator->get<AppManager>(), m_settings->box());
}

DeviceMessaging* AppStartup::messaging() const {
  return m_push ? m_push->messaging.get() : nullptr;
}

MeridaleApp* AppStartup::rootView() const {
  return qobject_cast<MeridaleApp*>(m_window->rootView());
}

QCoro::Task<> AppStartup::initApp(bool reinitialize) {
  const bool launch = !reinitialize;
  if (launch) {
    step("initApp", 1, "core set-up");
    Core::initialize(m_options.tzdataPath);
    if (logSwitchedOn()) VellLogger::init(LogMode::enabled, false);

    step("initApp", 2, "start-up log line");
    VellLogger::info<AppStartup>(
        "Starting Meridale App",
        {.data = Json{{"Operating System", "Linux"}, {"Platform", "Linux"}}});

    step("initApp", 3, "cloud services");
    if (usesEmbeddedCloud(m_options.cloud))
      startEmbeddedCloud();
    else
      startRemoteCloud(QUrl(m_options.cloud));

    step("initApp", 4, "statistics");
    Analytics::install(std::make_shared<EmbeddedAnalytics>(
        EmbeddedAnalytics::Options{.filePath = m_options.dataFolder + "/analytics.jsonl"}));
    co_await StatService::init(*m_auth);

    step("initApp", 5, "sign-in methods");
    m_signInMethods = {{AuthService::kPasswordProvider, {}, {}}};
    // Without a client identifier Google is not offered at all, rather than offered to fail.
    const OidcProviderConfig google = OidcProviderConfig::google();
    if (google.configured())
      m_signInMethods.push_back({AuthService::kGoogleProvider, google.clientId.toStdString(),
                                 {"openid", "email", "profile"}});
    AuthProviderRegistry::configure(defaultAuthProviders(google.configured()));

    step("initApp", 6, "backend client");
    co_await stand_in::initBackendClient();
  }

  step("initApp", 7, "usage-event recorder");
  if (!m_preferences) {
    m_preferences = m_options.preferencesPath.isEmpty()
                        ? std::make_shared<PreferencesStore>()
                        : std::make_shared<PreferencesStore>(m_options.preferencesPath);
  }
  co_await EventsRecorder::init(m_preferences);

  step("initApp", 8, "box storage log line");
  VellLogger::info<AppStartup>("Initializing local box storage.",
                               {.data = Json{{"reinitialize", reinitialize}}});

  if (launch) {
    step("initApp", 9, "box store");
    m_boxes = std::make_unique<BoxStore>(m_options.boxFolder);
    m_windowOperations = std::make_unique<WindowOperations>(
        *m_window, *m_boxes, m_screens,
        WindowOperations::Options{.channel = m_options.windowChannel});

    step("initApp", 10, "VellStorage");
    registerDeviceLevelKeys(
        *co_await VellStorage::init(std::make_unique<SharedPreferencesBackend>(m_preferences)));

    step("initApp", 11, "legacy cache migration");
    co_await migrateCachesToLocalStorage(*m_boxes);
  }

  step("initApp", 12, "open the boxes");
  m_general.emplace(*co_await m_boxes->openBox(GeneralBox::kBoxName));
  m_settings.emplace(*co_await m_boxes->openBox(SettingsBox::kBoxName));

  step("initApp", 13, "demo mode");
  co_await DemoMode::instance().init();

  step("initApp", 14, "window manager");
  VellLogger::info<AppStartup>("Registering SystemManager");
  cacheWindowToolbarHeight(*m_window);

  step("initApp", 15, "SystemManager");
  auto& systemManager =
      registerService(*m_locator, m_options.makeSystemManager(*m_windowOperations, *m_boxes));
  unawaited(systemManager.init(), "SystemManager failed to start.");

  step("initApp", 16, "create AppManager");
  auto appManager = m_options.makeAppManager(*m_auth, *m_documents, *m_locator);
  appManager->setSessionServices(sessionServices());
  VellLogger::info<AppStartup>("Registering services.");

  step("initApp", 17, "LocationManager");
  auto locationManager = m_options.makeLocationManager(*m_documents);
  co_await locationManager->init();
  registerService(*m_locator, std::move(locationManager));

  step("initApp", 18, "register AppManager");
  auto& store = registerService(*m_locator, std::move(appManager));

  step("initApp", 19, "OnboardingManager");
  registerService(*m_locator, std::make_unique<OnboardingManager>(*m_documents, [this] {
    const bool hasStore = m_locator->isRegistered<AppManager>();
    return hasStore ? m_locator->get<AppManager>().uid() : std::nullopt;
  }));
  m_locator->registerSingleton(
      std::make_unique<CloudStorageService>(m_files, &uploadDialog<UploadResult>, &warmImageCache));

  step("initApp", 20, "UpdateService");
  {
    // Made before the co_await: g++ 12 destroys temporaries of a co_await expression twice.
    UpdateService::Options updates;
    updates.checker = std::make_unique<AppcastUpdateChecker>(
        AppcastUpdateChecker::Options{.currentVersion = PackageInfo::current().version});
    updates.feed = QUrl(deploymentSetting("MERIDALE_UPDATE_FEED_URL", MERIDALE_UPDATE_FEED_URL));
    auto service = std::make_unique<UpdateService>(*m_locator, *m_documents, std::move(updates));
    registerService(*m_locator, std::move(service));
  }
  co_await m_locator->get<UpdateService>().initAutoUpdater();

  step("initApp", 21, "first-run test");
  const bool isFirstRun = !m_general->box().containsKey(QString(GeneralBox::kIsFirstRun.key));

  if (launch) {
    step("initApp", 22, "window set-up");
    VellLogger::info<AppStartup>("Setting up window manager.",
                                 {.data = Json{{"isFirstRun", isFirstRun}}});
    std::exception_ptr failure;
    try {
      co_await setupWindowManager(isFirstRun);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      VellLogger::error<AppStartup>(
          "Could not set up the window. Falling back to a regular window.",
          {.error = LogError(describe(failure)), .stackTrace = StackTrace::current()});
      showRegularWindow();
    }
  }

  m_locator->registerSingleton(std::make_unique<StartAtLogin>(
      XdgAutostart({.appId = QStringLiteral(MERIDALE_APP_ID), .folder = m_options.autostartFolder}),
      m_settings->box()));

  step("initApp", 23, "NotificationsService");
  VellLogger::info<AppStartup>("Initializing NotificationsService...");
  // The embedded server and this device's messaging live as long as the process.
  if (!m_push) {
    auto* remoteDocuments = dynamic_cast<RemoteDocumentStore*>(m_documents.get());
    if (m_embeddedAuth && m_embeddedDocuments)
      m_push = startPushInfrastructure(cloudFolder(), *m_embeddedAuth, *m_embeddedDocuments);
    else if (remoteDocuments)
      m_push = startRemoteMessaging(*remoteDocuments);
    else
      m_push = startLocalMessaging(cloudFolder());
  }
  auto notifications = makeNotificationsService(*m_push, *m_auth);
  co_await notifications->init();
  registerService(*m_locator, std::move(notifications));
  m_locator->registerSingleton(std::make_unique<ForegroundMessages>(*m_push->messaging));

  step("initApp", 24, "AppManager init");
  VellLogger::info<AppStartup>("Initializing AppManager...");
  QElapsedTimer initClock;
  initClock.start();
  const bool initialized = co_await store.init(isFirstRun);
  VellLogger::info<AppStartup>(
      "AppManager initialized in " + std::to_string(initClock.elapsed()) + "ms.",
      {.data = Json{{"result", initialized}}});

  step("initApp", 25, "recovery sign-out");
  if (store.recoverySignOutPending()) {
    if (m_recoverySignOuts == 0) {
      ++m_recoverySignOuts;
      VellLogger::warning<AppStartup>("Account-doc recovery requires sign-out; performing now.");
      // The sign-out resets the locator, destroying `store`, and runs initApp again. A
      // refused authentication sign-out leaves the user signed in with the store as it was.
      bool signedOut = true;
      try {
        co_await store.signOut();
      } catch (const AuthError&) {
        signedOut = false;
      }
      if (signedOut) co_return;
    }
    // A store that asks again after its own re-initialisation would sign out forever.
    VellLogger::error<AppStartup>(
        "Account-doc recovery asked for another sign-out in this launch; continuing without it.");
  }

  step("initApp", 26, "onboarding state");
  store.setWasOnboardedAtLaunch(store.onboarded());
  VellLogger::info<AppStartup>(
      "Captured onboarding state for this run.",
      {.data = Json{{"wasOnboardedAtLaunch", store.wasOnboardedAtLaunch()}}});
  if (store.isAuthenticated()) VellLogger::info<AppStartup>("AppManager initialized successfully.");

  step("initApp", 27, "RemindersService");
  VellLogger::info<AppStartup>("Initializing RemindersService...");
  auto reminders = makeRemindersService(*m_auth, *m_documents, m_push->messaging.get(),
                                        m_settings->box(), pushMessageHandlers(*m_auth));
  co_await reminders->init();
  reconcileAfterBackgroundPushes(*m_push->messaging, *reminders);
  registerService(*m_locator, std::move(reminders));

  step("initApp", 28, "all services ready");
  co_await m_locator->allReady();

  if (launch) {
    step("initApp", 29, "background push handler");
    // Once per process: the messaging layer keeps it across a sign-out.
    if (m_push->messaging->isSupported()) {
      debugPrint("[FCM] Initializing Firebase Messaging...");
      m_push->messaging->onBackgroundMessage(firebaseMessagingBackgroundHandler);
    }
  }
  // The root view lives on across a sign-out and follows the new services.
  if (reinitialize) {
    if (MeridaleApp* root = rootView()) root->bindServices();
  }
  m_timeline.end();
  if (reinitialize) emit appManagerReplaced(m_locator->get<AppManager>());
}

void AppStartup::registerDeviceLevelKeys(VellStorage& storage) {
  storage.keepOnSignOut(LocationManager::kStorageKey);
  storage.keepOnSignOut(ThemeModeController::kPreferencesKey);
  storage.keepOnSignOutPrefix(EventsRecorder::kKeyPrefix);
}

AccountDeletion::Services AppStartup::accountDeletionServices() {
  ServiceLocator* locator = m_locator;
  return {.auth = m_auth.get(),
          .documents = m_documents.get(),
          .files = m_files,
          .notifications = [locator]() -> NotificationsReset* {
            const bool present = locator->isRegistered<NotificationsService>();
            return present ? &locator->get<NotificationsService>() : nullptr;
          },
          .store = locator->isRegistered<AppManager>() ? &locator->get<AppManager>() : nullptr};
}

SessionServices AppStartup::sessionServices() {
  ServiceLocator* locator = m_locator;
  SessionServices services;
  services.notifications = [locator]() -> NotificationsReset* {
    const bool present = locator->isRegistered<NotificationsService>();
    return present ? &locator->get<NotificationsService>() : nullptr;
  };
  services.reminders = [locator]() -> RemindersReset* {
    const bool present = locator->isRegistered<RemindersService>();
    return present ? &locator->get<RemindersService>() : nullptr;
  };
  services.restoreRegularWindowMode = [this]() -> QCoro::Task<> {
    if (m_windowOperations) co_await m_windowOperations->restoreRegularWindowMode();
  };
  services.clearHomeWidgets = [] { return HomeWidgetService::updateHomeWidget("signOut", true); };
  services.settingsBox = [this]() -> SettingsBox* { return m_settings ? &*m_settings : nullptr; };
  services.reinitialize = [this] { return initApp(true); };
  services.showWelcome = [this] {
    if (m_router) m_router->go(kWelcomeLocation);
  };
  return services;
}

QCoro::Task<> AppStartup::setupWindowManager(bool isFirstRun) {
  if (m_options.beforeWindowSetup) m_options.beforeWindowSetup();
  if (isFirstRun)
    VellLogger::info<AppStartup>(
        "First run detected. Setting up default window size and position.");
  const SettingsBox& settings = *m_settings;
  const bool trayMode = settings.get(SettingsBox::kShowInSystemTray, false);
  const bool alwaysOnTop = settings.get(SettingsBox::kAlwaysOnTop, false);
  const bool resizable = settings.get(SettingsBox::kResizableWindow, false);
  const std::optional<QPointF> position = settings.windowPosition();
  const QSize size = QSizeF(settings.get(SettingsBox::kWindowWidth, 400.0),
                            settings.get(SettingsBox::kWindowHeight, 760.0))
                         .toSize()
                         .expandedTo(kDefaultMinWindowSize);

  // No maximise button; in tray mode a frameless window without a task-bar entry.
  Qt::WindowFlags flags =
      trayMode ? WindowOperations::trayWindowFlags() : WindowOperations::regularWindowFlags();
  m_windowOperations->restoreWindowDragging();
  flags.setFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
  m_window->setWindowFlags(flags);
  m_window->setWindowTitle(QString());

  VellLogger::info<AppStartup>("Window is ready to show callback triggered.");
  VellLogger::info<AppStartup>("Window is ready to show.");
  m_window->setMinimumSize(kDefaultMinWindowSize);
  m_window->resize(size);
  if (!resizable) m_window->setFixedSize(size);
  if (position) m_window->move(position->toPoint());
  if (m_options.startInBackground) {
    // Started at login for the reminders: a later launch or the tray icon shows the window.
    VellLogger::info<AppStartup>("Started in the background; the window stays hidden.");
  } else if (!trayMode) {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
  } else if (!m_locator->get<SystemManager>().hasTrayIcon()) {
    // Hidden with no tray icon to bring it back, the app would be unreachable.
    VellLogger::warning<AppStartup>(
        "Tray mode is on but there is no tray icon to reveal the window. Showing it.");
    showRegularWindow();
  }
  if (!m_windowListener) {
    m_windowListener = std::make_unique<AppWindowListener>(*m_windowOperations, [this] {
      return m_locator->isRegistered<SystemManager>() &&
             m_locator->get<SystemManager>().hasTrayIcon();
    });
  }
  co_await m_windowOperations->setWindowSpacesBehaviour(trayMode);
}

void AppStartup::showRegularWindow() {
  const bool alwaysOnTop = m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  Qt::WindowFlags flags = regularWindowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
  m_window->setWindowFlags(flags);
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

QCoro::Task<> AppStartup::revealStartupFailureWindow() {
  try {
    m_window->setWindowFlags(regularWindowFlags());
    m_window->setWindowTitle("Meridale");
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
  } catch (const std::exception& error) {
    VellLogger::error<AppStartup>("Could not reveal the window for the startup failure screen.",
                                  {.error = LogError(error)});
  }
  co_return;
}

}  // namespace meridale
