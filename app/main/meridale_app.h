#pragma once

#include <QPointer>
#include <QPropertyNotifier>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/theme_mode_controller.h"

namespace meridale {

class AppManager;
class Entity;
class ForcedUpdateScreen;
class IntentActions;
class LocaleController;
class LocalizationScope;
class PreferencesStore;
class Router;
class RouterView;
class ScheduledTimer;
class ServiceLocator;
class SystemMenuBarWrapper;
class SystemTitleHandler;
class ThemeProvider;
class ThemeBubble;
class TimerSource;
class UpdateNotice;
class UpdatePresenter;
class UpdateService;
class WindowDragStrip;
struct ShareBulkTagEntityIntent;

/// The application root: the theme and its mode, the language, the router's pages with the
/// title-bar strip, the session banner, the floating theme button, the update notice and the
/// forced-update screen above them, the menu bar and the window title, and the actions that answer
/// the shell's intents.
class MeridaleApp : public QWidget {
  Q_OBJECT
 public:
  /// What the root reads and the seams of the services that other parts provide.
  struct Options {
    ServiceLocator* locator = nullptr;
    /// The box "settings".
    Box* settings = nullptr;
    LocaleController* localeController = nullptr;
    /// Where the theme mode is saved.
    PreferencesStore* preferences = nullptr;
    /// The clock of the home-widget refresh; null means Qt's timers.
    TimerSource* timers = nullptr;
    /// The support address of "Report an Issue"; empty leaves the item out.
    QString supportEmail;
    /// Whether an update feed is configured; without one "Check for updates..." is left out.
    bool updatesConfigured = false;
    /// Ends the process; null means std::exit.
    std::function<void(int code)> exit;
    /// Opens an address outside the app; null means the desktop's handler.
    std::function<bool(const QUrl&)> openUrl;
    /// Refreshes the home widgets with a debug label; null means the desktop's (none: logged).
    std::function<void(const QString& label)> refreshHomeWidgets;
    /// The push registration check on each return to the foreground; null means none.
    std::function<void()> checkPushRegistration;
    /// The share sheets; null means they are not offered yet.
    std::function<void(QWidget* context, const Entity& entity)> showShareEntitySheet;
    std::function<void(QWidget* context, const ShareBulkTagEntityIntent& group)> showShareBulkSheet;
  };

  static constexpr int kHomeWidgetRefreshMs = 300;
  static constexpr int kThemeAnimationMs = 200;
  /// The session banner's distance from the sides and below the strip.
  static constexpr int kBannerSideInset = 12;
  static constexpr int kBannerTopGap = 8;
  /// The theme bubble's circle from the bottom and end edges.
  static constexpr int kBubbleInset = 16;

  MeridaleApp(Router& router, ThemeMode initialThemeMode, Options options,
              QWidget* parent = nullptr);
  ~MeridaleApp() override;

  /// Takes the `AppManager` and `UpdateService` registered now and follows them: start-up
  /// calls it again after a sign-out's re-initialisation.
  void bindServices();

  /// Opens what a home widget asked for: the entity named by the query's "message".
  void openFromWidget(const QUrl& address);
  /// Refreshes the home widgets 300 ms after the last of a burst of calls.
  void _scheduleWidgetPresentationRefresh();

  Router& router() const { return *m_router; }
  RouterView* routerView() const { return m_routerView; }
  ThemeModeController& themeMode() const { return *m_themeMode; }
  const AppTheme& theme() const;
  IntentActions* actions() const { return m_actions; }
  LocalizationScope* localizationScope() const { return m_scope; }
  SystemTitleHandler* titleHandler() const { return m_titleHandler; }
  SystemMenuBarWrapper* menuBarWrapper() const { return m_menuBar; }
  WindowDragStrip* dragStrip() const { return m_strip; }
  QWidget* sessionRestoreBanner() const { return m_banner; }
  /// The floating theme button, shown while the theme store's bubble flag is on.
  ThemeBubble* themeBubble() const { return m_bubble; }
  /// The layers shown while their flag is set; null otherwise.
  UpdateNotice* updateNotice() const;
  ForcedUpdateScreen* forcedUpdateScreen() const;
  /// The services the view follows; null when none is registered.
  AppManager* appManager() const;
  UpdateService* updateService() const;

 protected:
  bool event(QEvent* event) override;

 private:
  class Frame;

  void installActions();
  void installBackKeys();
  void applyLocale();
  void applyTheme(bool animated);
  void crossFade();
  void rebuildUpdateLayers();
  void placeThemeBubble();
  void stackLayers();
  void reportAnIssue();
  void presentLaunchReminder();

  Router* m_router;
  Options m_options;
  SettingsBox m_settings;
  std::unique_ptr<ThemeModeController> m_themeMode;
  ThemeProvider* m_theme;
  LocalizationScope* m_scope;
  IntentActions* m_actions;
  std::unique_ptr<UpdatePresenter> m_presenter;
  SystemTitleHandler* m_titleHandler;
  SystemMenuBarWrapper* m_menuBar;
  // Null until the constructor builds them: the scope's layout direction arrives first.
  Frame* m_frame = nullptr;
  RouterView* m_routerView = nullptr;
  WindowDragStrip* m_strip = nullptr;
  QWidget* m_banner = nullptr;
  ThemeBubble* m_bubble = nullptr;
  QPointer<UpdateNotice> m_notice;
  QPointer<ForcedUpdateScreen> m_forcedUpdate;
  std::shared_ptr<ScheduledTimer> m_refreshTimer;
  QPointer<AppManager> m_appManager;
  QPointer<UpdateService> m_updateService;
  std::vector<QMetaObject::Connection> m_serviceConnections;
  std::vector<QPropertyNotifier> m_guardNotifiers;
  bool m_launchReminderChecked = false;
};

}  // namespace meridale
