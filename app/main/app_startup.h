#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "meridale_export.h"
#include "platform/oidc/browser_sign_in.h"

#include "app/main/main_window.h"
#include "app/main/startup_failure_app.h"
#include "app/main/startup_options.h"
#include "app/main/startup_timeline.h"
#include "app/services/account_deletion/account_deletion.h"
#include "app/settings_boxes/general_box.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/font_preparation.h"
#include "app/ui/theme/theme_mode_controller.h"
#include "app/window/display.h"
#include "app/window/window_operations.h"
#include "platform/document_store/document_cache_restore.h"

namespace meridale {

class AppWindowListener;
class AuthActionHandler;
class AuthService;
class BoxStore;
class DeviceMessaging;
class EmbeddedAuth;
class EmbeddedDocumentStore;
class FileStore;
struct PushInfrastructure;
class LocaleController;
class MeridaleApp;
class PreferencesStore;
class Router;
struct ShareEnvironment;
class VellStorage;

/// A sign-in method the sign-in views offer.
struct SignInMethod {
  std::string providerId;
  /// The OAuth client identifier of the deployment; empty for e-mail and password.
  std::string clientId;
  std::vector<std::string> scopes;
};

/// The application's start-up: brings the process-wide services up in order, chooses the
/// first location and mounts the root view in the main window, or shows the failure screen.
/// One instance lives as long as the process; sign-out runs `initApp` again through it.
class MERIDALE_EXPORT AppStartup : public QObject {
  Q_OBJECT
 public:
  explicit AppStartup(StartupOptions options = {}, QObject* parent = nullptr);
  ~AppStartup() override;

  /// Prepares the process and runs `startApp` inside crash reporting.
  QCoro::Task<> main();
  /// Runs `initApp`, then builds the router and mounts the root view; on failure reveals the
  /// window with the failure screen instead. Never throws.
  QCoro::Task<> startApp();
  /// Service initialisation; with `reinitialize` the steps kept from the launch are skipped.
  /// Throws what a step throws.
  QCoro::Task<> initApp(bool reinitialize = false);
  /// Applies the saved window options and shows the window unless in tray mode.
  QCoro::Task<> setupWindowManager(bool isFirstRun);
  /// Shows and focuses the window for the failure screen. Never throws.
  QCoro::Task<> revealStartupFailureWindow();
  /// Mounts the root view over the router with the theme of `themeMode`.
  void appRunner(ThemeMode themeMode, LocaleController& locale, Router& router);

  MainWindow& window() { return *m_window; }
  /// The router, once start-up chose the first location.
  Router* router() const { return m_router.get(); }
  /// The root view, once mounted.
  MeridaleApp* rootView() const;
  ServiceLocator& locator() const { return *m_locator; }
  /// The authentication service of the cloud the `cloud` setting names.
  AuthService* auth() const { return m_auth.get(); }
  /// The document store of that cloud.
  DocumentStore* documentStore() const { return m_documents.get(); }
  /// The embedded document store, for what only it offers (its server's fault switch); null
  /// when the documents live on a meridale-cloud server.
  EmbeddedDocumentStore* embeddedDocumentStore() const { return m_embeddedDocuments; }
  FileStore* fileStore() const { return m_files.get(); }
  /// This device's push messaging, once the notifications are set up.
  DeviceMessaging* messaging() const;
  BoxStore* boxStore() const { return m_boxes.get(); }
  /// The window operations, once the box store exists.
  WindowOperations* windowOperations() const { return m_windowOperations.get(); }
  const std::vector<SignInMethod>& signInMethods() const { return m_signInMethods; }
  /// The error start-up failed with, shown on the failure screen.
  const std::optional<QString>& failure() const { return m_failure; }
  /// Recovery sign-outs made during this launch (at most one).
  int recoverySignOuts() const { return m_recoverySignOuts; }
  const StartupTimeline& timeline() const { return m_timeline; }

  /// Acts on a link the desktop opened the app with (a verification or reset mail's); one that
  /// comes before the root view is mounted waits for it.
  void openLink(const QString& link);

  /// Marks the keys of `VellStorage` that belong to the device rather than to the signed-in
  /// user, so that sign-out keeps them. A key's owner adds it here.
  static void registerDeviceLevelKeys(VellStorage& storage);

 signals:
  /// A re-initialisation after sign-out finished: the locator holds a new store.
  void appManagerReplaced(AppManager& store);

 private:
  void step(const char* function, int number, const char* what);
  QString cloudFolder() const;
  // The cloud services: the embedded cloud's, or those of the meridale-cloud server at
  // `server`.
  void startEmbeddedCloud();
  void startRemoteCloud(const QUrl& server);
  // Writes this device's cached documents back into an embedded cloud that lost them.
  void restoreFromDeviceCache(const QString& serverPath, const QString& clientPath);
  // Says on the screen what restoreFromDeviceCache wrote back, once.
  void announceRestoredDocuments();
  // The embedded cloud's first answers to the listeners, held during start-up, come after the
  // first frame (drawn from the cache), or at once when no frame is coming.
  void resumeCloudAfterFirstFrame();
  // The embedded cloud's databases that are damaged, not merely locked or missing.
  QStringList damagedCloudDatabases() const;
  // Setting those aside and starting again, when any is damaged and the host can restart.
  std::optional<StartupFailureApp::Recovery> damagedCloudRecovery();
  // How a provider sign-in opens the browser and thanks it.
  BrowserSignIn::Options browserSignInOptions();
  // This device's messaging with the cloud services started.
  void startMessaging();
  QString chooseInitialLocation(bool needsAuth, bool hasServerConfigs) const;
  // The router opening at `location`, with every page registered.
  void buildRouter(const QString& location);
  void showRegularWindow();
  void setWindowResizable(bool resizable);
  /// Signs out after the cloud ended the session and says why on the welcome page.
  QCoro::Task<> leaveEndedSession();
  /// What the store's sign-out asks of the services start-up owns or registers.
  SessionServices sessionServices();
  // What the account deletion of the delete button and of "Reset App" works on.
  AccountDeletion::Services accountDeletionServices();
  /// The settings box and the signed-in user and account for the share sheets.
  ShareEnvironment shareEnvironment() const;

  StartupOptions m_options;
  ServiceLocator* m_locator;
  std::unique_ptr<MainWindow> m_window;
  std::unique_ptr<AuthService> m_auth;
  std::unique_ptr<DocumentStore> m_documents;
  // The embedded types behind `m_auth` and `m_documents`; null against a server.
  EmbeddedAuth* m_embeddedAuth = nullptr;
  EmbeddedDocumentStore* m_embeddedDocuments = nullptr;
  std::shared_ptr<FileStore> m_files;
  std::unique_ptr<PushInfrastructure> m_push;
  // One store under both the usage counters and VellStorage: two on one file would each
  // keep their own view of it.
  std::shared_ptr<PreferencesStore> m_preferences;
  std::unique_ptr<BoxStore> m_boxes;
  QtScreenInfo m_screens;
  std::unique_ptr<WindowOperations> m_windowOperations;
  std::unique_ptr<AppWindowListener> m_windowListener;
  std::optional<GeneralBox> m_general;
  std::optional<SettingsBox> m_settings;
  std::vector<SignInMethod> m_signInMethods;
  std::unique_ptr<Router> m_router;
  std::unique_ptr<AuthActionHandler> m_authActions;
  // A link that came before the root view, opened once it is mounted.
  QString m_pendingLink;
  std::unique_ptr<LocaleController> m_locale;
  std::optional<QString> m_failure;
  // What this device's cache gave back to an empty embedded cloud at this start.
  std::optional<RestoredDocuments> m_restored;
  int m_recoverySignOuts = 0;
  // Readied on a worker while the services start.
  std::unique_ptr<FontPreparation> m_fonts;
  StartupTimeline m_timeline;
};

}  // namespace meridale
