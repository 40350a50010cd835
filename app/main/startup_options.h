#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/main/startup_services.h"
#include "meridale_export.h"

namespace meridale {

class AuthService;
class BoxStore;
class DocumentStore;
class MethodChannel;
class ServiceLocator;
class WindowOperations;

/// Where start-up keeps its files and which services it makes. The defaults are the app's
/// own folders and services; tests point them elsewhere.
struct StartupOptions {
  /// The box folder; empty means "Meridale" in the user's documents folder.
  QString boxFolder;
  /// The folder of the embedded cloud (accounts, documents, session); empty means the app's
  /// data folder.
  QString dataFolder;
  /// The embedded cloud's own folder (its accounts, documents and push hub), which several
  /// processes may share as several devices; empty means "cloud" in `dataFolder`. This
  /// device's cache stays in `dataFolder` either way.
  QString cloudFolder;
  /// Where the documents live: "embedded" (or empty) for the embedded cloud, else the
  /// https:// (or loopback http://) address of a meridale-cloud server.
  QString cloud;
  /// A link the app was started with (a verification or reset mail's), acted on once the first
  /// screen is up.
  QString initialLink;
  /// The preferences file under VellStorage; empty means the app's own.
  QString preferencesPath;
  /// The zone database file.
  QString tzdataPath;
  /// The locator the services go into; null means ServiceLocator::instance().
  ServiceLocator* locator = nullptr;

  std::function<std::unique_ptr<AppManager>(AuthService&, DocumentStore&, ServiceLocator&)>
      makeAppManager;
  std::function<std::unique_ptr<LocationManager>(DocumentStore&)> makeLocationManager;
  /// Null means the tray of the desktop.
  std::function<std::unique_ptr<SystemManager>(WindowOperations&, BoxStore&)> makeSystemManager;
  /// The host's window channel; null means the app runs without one (its calls are logged).
  MethodChannel* windowChannel = nullptr;
  /// The folder of the autostart entry; empty means the user's ($XDG_CONFIG_HOME/autostart).
  QString autostartFolder;
  /// Started by the desktop at login (`--background`): no window, only the tray icon in tray
  /// mode; the reminders are delivered from the background.
  bool startInBackground = false;
  /// When the host's main began and when its Qt application was made, for the start-up
  /// report; unset when the host does not say.
  std::optional<std::chrono::steady_clock::time_point> mainEnteredAt;
  std::optional<std::chrono::steady_clock::time_point> applicationMadeAt;
  /// Runs first thing in the window set-up; a test throws from it to see the fallback.
  std::function<void()> beforeWindowSetup;
  /// Ends this process so that the host starts the app anew once its files are closed; none
  /// where the host cannot, and the failure screen then offers no way out that needs it.
  std::function<void()> restart;
};

/// The exit code by which the event loop asks the host for a new start.
inline constexpr int kRestartExitCode = 75;

/// The `cloud` setting: "--cloud ADDRESS" or "--cloud=ADDRESS" among `arguments`, else
/// `environment` (MERIDALE_CLOUD), else "embedded".
MERIDALE_EXPORT QString cloudSetting(const QStringList& arguments, const QString& environment);

/// Whether `cloud` names the embedded cloud.
bool usesEmbeddedCloud(const QString& cloud);

}  // namespace meridale
