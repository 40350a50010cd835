// The start-up steps: the process set-up, the services in their order, and the first
// location; the window and the root view are set up in their own files.
#include "app/main/app_startup.h"

#include <QStandardPaths>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/locale_resolution.h"
#include "app/main/auth_action_handler.h"
#include "app/main/cache_migration.h"
#include "app/main/meridale_app.h"
#include "app/main/startup_failure_app.h"
#include "app/pages/home/foreground_messages.h"
#include "app/routing/app_routes.h"
#include "app/routing/route_location.h"
#include "app/routing/router.h"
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
#include "app/services/usage/events_recorder.h"
#include "app/ui/auth/auth_provider.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/reminders/notification_prompt_sheets.h"
#include "app/ui/sheets/loading_task_bottom_sheet.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/utils/title_bar_strip.h"
#include "app/utils/window_toolbar.h"
#include "app/window/app_window_listener.h"
#include "meridale_config.h"
#include "packages/core/core.h"
#include "packages/secure_address/trust_store.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/analytics/embedded_analytics.h"
#include "platform/auth/auth_service.h"
#include "platform/box_store/box_store.h"
#include "platform/crash_reporting/embedded_crash_reporting.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/notifications/local_notifications.h"
#include "platform/oidc/oidc_provider_config.h"
#include "platform/updates/appcast_update_checker.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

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

// A fresh picture warms the image cache of the window that shows it.
void warmImageCache(QWidget* context, const QString& url) {
  ImageCache::of(context)->fetch(url, 0, context, [](const ImageResult&) {});
}

// MERIDALE_LOG=enabled prints the log, which the core set-up makes silent.
bool logSwitchedOn() { return consoleLogSwitchedOn(); }

}  // namespace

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
  m_fonts = std::make_unique<FontPreparation>();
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

AppStartup::~AppStartup() {
  // The worker reads Qt's font list: it ends before the application does.
  m_fonts.reset();
  LocalNotifications::forThisThread().setLateMarker({});
  // The views go before the services they read: the window's last events (taking the Qt
  // translation away turns a right-to-left window back, and its clocks read the settings box)
  // come while the boxes still stand. The router and the locale went before the window
  // already, as the members' order had them.
  m_locale.reset();
  m_authActions.reset();
  m_router.reset();
  m_window.reset();
}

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
  // Before any connection: a private server's authority may come from SSL_CERT_FILE or
  // SSL_CERT_DIR, as for the system's own tools.
  if (const int added = trustSystemAndEnvironmentCertificates(); added > 0)
    VellLogger::info<AppStartup>("Trusting " + std::to_string(added) +
                                 " certificates from SSL_CERT_FILE and SSL_CERT_DIR.");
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
  // 1. The tick sound loads at the first tick (SfxService): the audio libraries stay out of
  //    a session that plays none.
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
    m_window->setRootView(new StartupFailureApp(*m_failure, damagedCloudRecovery()));
    m_timeline.end();
    resumeCloudAfterFirstFrame();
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
  buildRouter(location);

  step("startApp", 10, "read the saved theme mode");
  const auto saved = ThemeModeController::readSaved(*m_preferences);
  const ThemeMode themeMode = saved ? saved->mode : ThemeMode::dark;

  step("startApp", 11, "create the language controller");
  m_locale = std::make_unique<LocaleController>(*m_settings);

  step("startApp", 12, "record the app opening");
  startDetached(StatService::logAppOpen());
  startDetached(EventsRecorder::instance().recordEvent(usage_events::kAppOpened));

  step("startApp", 13, "mount the root view");
  // Before any text is drawn.
  m_fonts->wait();
  appRunner(themeMode, *m_locale, *m_router);
  // Once a page shows, a session the cloud ends leaves it as the user's own sign-out would.
  connect(m_auth.get(), &AuthService::sessionEnded, this,
          [this] { startDetached(leaveEndedSession()); });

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
  resumeCloudAfterFirstFrame();
  announceRestoredDocuments();
  if (!m_pendingLink.isEmpty()) openLink(std::exchange(m_pendingLink, {}));
}

void AppStartup::resumeCloudAfterFirstFrame() {
  EmbeddedDocumentStore* documents = m_embeddedDocuments;
  if (!documents) return;
  if (m_window->isVisible() && !m_window->painted()) {
    connect(
        m_window.get(), &MainWindow::firstPaint, this, [documents] { documents->resumePrimes(); },
        Qt::SingleShotConnection);
    return;
  }
  documents->resumePrimes();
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

QString AppStartup::chooseInitialLocation(bool needsAuth, bool hasServerConfigs) const {
  if (!needsAuth) {
    // A signed-in user whose store heard nothing from the server and has no cache to show
    // cannot be shown "/home" yet.
    const bool stranded = m_locator->get<AppManager>().serverUnreachableAtStart();
    return stranded ? kInternetRequiredLocation : kHomeLocation;
  }
  return hasServerConfigs ? kWelcomeLocation : kInternetRequiredLocation;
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
      m_signInMethods.push_back({AuthService::kGoogleProvider,
                                 google.clientId.toStdString(),
                                 {"openid", "email", "profile"}});
    AuthProviderRegistry::configure(defaultAuthProviders(google.configured()));
    // 6. No backend client to set up: each place search makes its client from its
    // configuration's address and key.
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
  if (!m_push) startMessaging();
  auto notifications =
      makeNotificationsService(*m_push, *m_auth, std::make_shared<NotificationPromptSheets>());
  co_await notifications->init();
  registerService(*m_locator, std::move(notifications));
  m_locator->registerSingleton(std::make_unique<ForegroundMessages>(*m_push->messaging));

  step("initApp", 24, "AppManager init");
  VellLogger::info<AppStartup>("Initializing AppManager...");
  QElapsedTimer initClock;
  initClock.start();
  const bool initialized = co_await store.init(isFirstRun);
  // The user's lists would otherwise be read from the server, cached and handed to the
  // listeners before the first frame; a start that waited for them already has them.
  if (launch && m_embeddedDocuments) m_embeddedDocuments->holdPrimes();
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

QCoro::Task<> AppStartup::leaveEndedSession() {
  if (!m_locator->isRegistered<AppManager>()) co_return;
  VellLogger::warning<AppStartup>(
      "The session ended on the server; signing out to the welcome page.");
  const QPointer<AppStartup> self(this);
  try {
    co_await m_locator->get<AppManager>().signOut();
  } catch (const AuthError&) {
    // Nobody is signed in any more: nothing refuses this sign-out.
  }
  if (!self || !m_router) co_return;
  m_router->go(withQuery(kWelcomeLocation, {{kSignedOutQuery, kSessionEndedReason}}));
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
  services.clearPictures = [] { ImageCache::shared()->clear(); };
  services.clearHomeWidgets = [] { return HomeWidgetService::updateHomeWidget("signOut", true); };
  services.settingsBox = [this]() -> SettingsBox* { return m_settings ? &*m_settings : nullptr; };
  services.reinitialize = [this] { return initApp(true); };
  services.showWelcome = [this] {
    if (m_router) m_router->go(kWelcomeLocation);
  };
  return services;
}

}  // namespace meridale
