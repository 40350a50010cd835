#include "app/main/meridale_app.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cstdlib>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/main/keyboard_back.h"
#include "app/main/startup_services.h"
#include "app/main/update_dialogs.h"
#include "app/routing/app_routes.h"
#include "app/routing/navigator_key.h"
#include "app/routing/route_arguments.h"
#include "app/routing/router.h"
#include "app/routing/router_view.h"
#include "app/services/stats/stat_service.h"
#include "app/system_menu/system_menu_bar_wrapper.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/dev_mode/dev_mode.h"
#include "app/ui/elements/focus_visibility.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/share_bulk_tag_entity_intent.h"
#include "app/ui/intents/share_entity_intent.h"
#include "app/ui/intents/shell_intents.h"
#include "app/ui/kit/clear_scroll_bar.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/theme/desktop_color_scheme.h"
#include "app/ui/theme/desktop_reduced_motion.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_bubble.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/update/forced_update_screen.h"
#include "app/ui/update/update_notice.h"
#include "app/utils/title_bar_strip.h"
#include "app/window/window_drag_strip.h"
#include "app/window/window_focus.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel/timer_source.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr const char* kEntityRouteName = "/entity";

// The back buttons' way to the real router and window title.
class RouterBackNavigator : public BackNavigator {
 public:
  RouterBackNavigator(Router& router, QObject* parent) : BackNavigator(parent), m_router(router) {}
  bool canPop() const override { return m_router.canPop(); }
  void pop() override { m_router.pop(); }
  void go(const QString& location) override { m_router.go(location); }
  void setSystemTitle(const std::optional<QString>& title) override {
    meridale::setSystemTitle(title);
  }

 private:
  Router& m_router;
};

void logHomeWidgetRefresh(const QString& label) {
  VellLogger::debug<MeridaleApp>(
      ("HomeWidgetService.updateHomeWidget called with debugLabel: " + label).toStdString());
}

}  // namespace

// The stack around the routed page, bottom to top: the page, the title-bar strip, the
// session banner, the theme bubble, the update notice and the forced-update screen.
class MeridaleApp::Frame : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (onResize) onResize();
  }
  // The page background under everything, so a blurred page keeps its colour at the edges.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), ThemeProvider::themeOf(this).pageBackground);
  }
};

MeridaleApp::MeridaleApp(Router& router, ThemeMode initialThemeMode, Options options,
                         QWidget* parent)
    : QWidget(parent),
      m_router(&router),
      m_options(std::move(options)),
      m_settings(*m_options.settings),
      m_themeMode(std::make_unique<ThemeModeController>(*m_options.preferences, initialThemeMode,
                                                        getLightTheme(m_settings),
                                                        getDarkTheme(m_settings))),
      m_theme(new ThemeProvider(m_themeMode->theme(QGuiApplication::palette()), this)) {
  if (!m_options.exit) m_options.exit = [](int code) { std::exit(code); };
  if (!m_options.openUrl)
    m_options.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (!m_options.refreshHomeWidgets) m_options.refreshHomeWidgets = logHomeWidgetRefresh;
  if (!m_options.timers) m_options.timers = &TimerSource::qt();

  AncestorLookup::provide(this, m_theme);
  // A widget that sets only a size still draws in the theme's family, and the first frame
  // opens no engines of the desktop's font beside those it draws with.
  setFont(QFont(m_theme->theme().fontFamily));
  // Every control shows the keyboard focus ring, also those outside the kit.
  (void)FocusVisibility::instance();
  installClearScrollBars();
  // Theme styles space letters; Arabic and the Indic scripts shown in them keep theirs joined.
  qApp->installEventFilter(new LabelSpacingFilter(this));
  // Settings pages reach the theme store and the language choice through the view tree.
  AncestorLookup::provide(this, m_themeMode.get());
  AncestorLookup::provide(this, m_options.localeController);
  auto* desktopScheme = new DesktopColorScheme(true, this);
  m_themeMode->setSystemPrefersDark(desktopScheme->prefersDark());
  connect(desktopScheme, &DesktopColorScheme::changed, this, [this, desktopScheme] {
    m_themeMode->setSystemPrefersDark(desktopScheme->prefersDark());
  });
  // Qt reads no reduced-motion preference on Linux; the desktop's setting reaches the clock.
  new DesktopReducedMotion(AnimationClock::systemClock(), true, this);
  m_scope = new LocalizationScope(this, m_options.localeController->preference().locale(),
                                  LocalizationScope::QtTranslation::install);
  m_actions = new IntentActions(this);
  AncestorLookup::provide(this, new RouterBackNavigator(router, this));
  m_presenter = std::make_unique<UpdateDialogs>(this, m_options.openUrl, m_options.settings);
  installActions();
  installBackKeys();

  m_frame = new Frame;
  m_routerView = new RouterView(router, m_frame, &navigatorKey());
  m_strip = new WindowDragStrip(*m_options.settings, m_frame);
  m_banner = new SessionRestoreBanner(m_frame);
  m_bubble = new ThemeBubble(*m_themeMode, m_frame);
  m_bubble->setVisible(m_themeMode->bubbleShown());
  connect(m_themeMode.get(), &ThemeModeController::bubbleShownChanged, m_bubble, [this](bool on) {
    m_bubble->setVisible(on);
    stackLayers();
  });
  m_frame->onResize = [this] {
    const QRect area = m_frame->rect();
    m_routerView->setGeometry(area);
    m_strip->setGeometry(0, 0, area.width(), titleBarStripHeight());
    const int bannerWidth = qMax(0, area.width() - 2 * kBannerSideInset);
    m_banner->setGeometry(kBannerSideInset, titleBarStripHeight() + kBannerTopGap, bannerWidth,
                          m_banner->sizeHint().height());
    placeThemeBubble();
    if (m_notice) m_notice->setGeometry(area);
    if (m_forcedUpdate) m_forcedUpdate->setGeometry(area);
  };
  m_menuBar = new SystemMenuBarWrapper(m_frame, *m_options.settings,
                                       {.checkForUpdates = m_options.updatesConfigured,
                                        .reportIssue = !m_options.supportEmail.isEmpty()});
  m_titleHandler = new SystemTitleHandler(m_menuBar);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_titleHandler);
  setWindowTitle(m_scope->localizations().appName());

  connect(m_options.localeController, &LocaleController::changed, this, [this] {
    applyLocale();
    _scheduleWidgetPresentationRefresh();
  });
  m_settings.listen(
      {SettingsBox::kUse24HourFormat.key, SettingsBox::kUseNativeDigits.key,
       SettingsBox::kShowZeroForNoDiff.key, SettingsBox::kAlwaysShowLocalizedWidgetClock.key},
      this, [this] { _scheduleWidgetPresentationRefresh(); });
  m_settings.listen({SettingsBox::kVisualDensity.key}, this, [this] {
    m_themeMode->setThemes(getLightTheme(m_settings), getDarkTheme(m_settings));
  });
  connect(m_themeMode.get(), &ThemeModeController::changed, this, [this] { applyTheme(true); });
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive && m_options.checkPushRegistration)
      m_options.checkPushRegistration();
  });
  connect(&windowFocus(), &WindowFocus::changed, this, [this](bool focused) {
    if (focused) applyTheme(false);
  });
  applyLocale();
  bindServices();
  // Linux home widgets give no launch address and no clicks: there is nothing to open here.
}

MeridaleApp::~MeridaleApp() {
  // First, while every view is whole: taking the Qt translation away turns a right-to-left
  // language's windows back to left to right, and each view then reads its theme and texts.
  delete std::exchange(m_scope, nullptr);
  if (m_refreshTimer) m_refreshTimer->cancel();
  if (m_updateService) m_updateService->setPresenter(nullptr);
  for (const auto& connection : m_serviceConnections) disconnect(connection);
}

const AppTheme& MeridaleApp::theme() const { return m_theme->theme(); }
UpdateNotice* MeridaleApp::updateNotice() const { return m_notice; }
ForcedUpdateScreen* MeridaleApp::forcedUpdateScreen() const { return m_forcedUpdate; }
AppManager* MeridaleApp::appManager() const { return m_appManager; }
UpdateService* MeridaleApp::updateService() const { return m_updateService; }

void MeridaleApp::bindServices() {
  for (const auto& connection : m_serviceConnections) disconnect(connection);
  m_serviceConnections.clear();
  m_guardNotifiers.clear();
  if (m_updateService) m_updateService->setPresenter(nullptr);
  ServiceLocator& locator = *m_options.locator;
  m_appManager = locator.isRegistered<AppManager>() ? &locator.get<AppManager>() : nullptr;
  m_updateService = locator.isRegistered<UpdateService>() ? &locator.get<UpdateService>() : nullptr;

  if (m_appManager) {
    m_serviceConnections.push_back(connect(
        m_appManager, &AppManager::backgroundWriteReverted, this,
        [this] { SnackBar::show(this, AppLocalizations::of(this).entityEditSaveError()); }));
    // The guards read these. Losing the session or the onboarding (a sign-out, an account
    // deleted elsewhere) and the server answering at last move the user on by themselves. A
    // gain does not: the page that caused it (setup, sign-in) goes on itself, and a refresh
    // mid-save would skip the pages it leads to. Run after the store's action has finished,
    // not inside its property update.
    const auto refresh = [this] {
      QMetaObject::invokeMethod(
          this, [this] { m_router->refresh(); }, Qt::QueuedConnection);
    };
    AppManager* store = m_appManager;
    m_guardNotifiers.push_back(m_appManager->bindableOnboarded().addNotifier([store, refresh] {
      if (!store->onboarded()) refresh();
    }));
    m_guardNotifiers.push_back(
        m_appManager->bindableIsAuthenticated().addNotifier([store, refresh] {
          if (!store->isAuthenticated()) refresh();
        }));
    m_guardNotifiers.push_back(
        m_appManager->bindableServerUnreachableAtStart().addNotifier(refresh));
  }
  if (m_updateService) {
    m_updateService->setPresenter(m_presenter.get());
    for (auto stream :
         {&UpdateService::unsupportedVersionStream, &UpdateService::newVersionAvailableStream})
      m_serviceConnections.push_back(
          connect(m_updateService, stream, this, [this] { rebuildUpdateLayers(); }));
  }
  rebuildUpdateLayers();
  // The guards of the current page read the new services.
  m_router->refresh();
}

void MeridaleApp::installBackKeys() {
  // A desktop's way back: Escape closes what lies over the page, else leaves the page as its
  // back arrow does; Alt+Left only leaves the page.
  letPopupsTakeEscape(this);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this, escape] {
    // The Escape handed to what lies over the page must reach it, not this shortcut again.
    escape->setEnabled(false);
    escapeFromKeyboard(window(), m_routerView->page());
    escape->setEnabled(true);
  });
  auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
  connect(back, &QShortcut::activated, this,
          [this] { backFromKeyboard(window(), m_routerView->page()); });
}

void MeridaleApp::installActions() {
  m_actions->setAction<OpenSettingsIntent>(
      [this](const auto&) { m_router->go(kSettingsLocation); });
  m_actions->setAction<NewPersonOrPlaceIntent>(
      [this](const auto&) { m_router->go(kCreateLocation); });
  m_actions->setAction<CheckForUpdatesIntent>([this](const auto&) {
    if (m_updateService) m_updateService->checkForUpdatesExplicitly();
  });
  m_actions->setAction<CheckWhatsNewIntent>([this](const auto&) {
    if (m_updateService)
      startDetached([](QPointer<UpdateService> service) -> QCoro::Task<> {
        if (service) co_await service->fetchAndShowLatestChangelog();
      }(m_updateService));
  });
  m_actions->setAction<ReportAnIssueIntent>([this](const auto&) { reportAnIssue(); });
  m_actions->setContextAction<ShareEntityIntent>(
      [this](const QWidget* context, const ShareEntityIntent& intent) {
        if (!context || !m_options.showShareEntitySheet) return false;
        m_options.showShareEntitySheet(const_cast<QWidget*>(context), intent.entity);
        return true;
      });
  m_actions->setContextAction<ShareBulkTagEntityIntent>(
      [this](const QWidget* context, const ShareBulkTagEntityIntent& intent) {
        if (!context || !m_options.showShareBulkSheet) return false;
        m_options.showShareBulkSheet(const_cast<QWidget*>(context), intent);
        return true;
      });
  m_actions->setAction<DevModeIntent>([](const auto&) { toggleDebugMode(); });
}

void MeridaleApp::reportAnIssue() {
  // The menu offers the item only with an address.
  if (m_options.supportEmail.isEmpty()) return;
  m_options.openUrl(QUrl("mailto:" + m_options.supportEmail));
}

void MeridaleApp::openFromWidget(const QUrl& address) {
  startDetached(StatService::logWidgetClicked());
  const QString message = QUrlQuery(address).queryItemValue("message", QUrl::FullyDecoded);
  if (!message.isEmpty() && m_appManager) {
    for (const Entity& entity : m_appManager->entities()) {
      if (QString::fromStdString(entity.id()) != message) continue;
      startDetached([](Router* router, Entity found) -> QCoro::Task<> {
        // Built before the co_await: g++ 12 destroys temporaries of a co_await expression twice.
        const QMap<QString, QString> parameters{{"id", QString::fromStdString(found.id())}};
        std::any args = EntityPageArgs{.id = found.id(), .entity = found};
        QCoro::Task<std::any> pushed =
            router->pushNamed(QString(kEntityRouteName), parameters, std::move(args));
        co_await std::move(pushed);
      }(m_router, entity));
      break;
    }
  }
  m_options.refreshHomeWidgets("openFromWidget");
}

void MeridaleApp::_scheduleWidgetPresentationRefresh() {
  if (m_refreshTimer) m_refreshTimer->cancel();
  m_refreshTimer = m_options.timers->start(std::chrono::milliseconds(kHomeWidgetRefreshMs), [this] {
    m_refreshTimer.reset();
    m_options.refreshHomeWidgets("Widget presentation changed");
  });
}

bool MeridaleApp::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::LocaleChange:
      // The system's languages changed (the scope follows them by itself).
      _scheduleWidgetPresentationRefresh();
      break;
    case QEvent::LayoutDirectionChange:
      placeThemeBubble();
      break;
    case QEvent::ApplicationPaletteChange:
      if (m_themeMode->mode() == ThemeMode::system) applyTheme(true);
      break;
    case QEvent::Show:
      if (!m_launchReminderChecked) {
        m_launchReminderChecked = true;
        // After the first frame, so the navigator is there to show the details on.
        QMetaObject::invokeMethod(this, &MeridaleApp::presentLaunchReminder, Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void MeridaleApp::presentLaunchReminder() {
  ServiceLocator& locator = *m_options.locator;
  if (!locator.isRegistered<RemindersService>()) return;
  startDetached([](QPointer<RemindersService> reminders) -> QCoro::Task<> {
    if (!reminders) co_return;
    co_await reminders->checkLaunchTap();
    // Also a tap that came before the navigator existed.
    if (reminders) reminders->presentPendingTap();
  }(&locator.get<RemindersService>()));
}

void MeridaleApp::applyLocale() {
  if (!m_scope) return;  // closing
  m_scope->setLocale(m_options.localeController->preference().locale());
  setLayoutDirection(m_scope->textDirection());
  setWindowTitle(m_scope->localizations().appName());
}

void MeridaleApp::applyTheme(bool animated) {
  const AppTheme& next = m_themeMode->theme(QGuiApplication::palette());
  if (animated && isVisible()) crossFade();
  m_theme->setTheme(next);
  // Overlays (sheets, snack bars) sit beside the root and read the window's theme.
  if (auto* windowTheme = AncestorLookup::nearest<ThemeProvider>(this)) windowTheme->setTheme(next);
  update();
}

void MeridaleApp::crossFade() {
  // The old frame fades out over the new one, linearly.
  auto* snapshot = new QLabel(this);
  snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
  snapshot->setPixmap(grab());
  snapshot->setGeometry(rect());
  auto* opacity = new QGraphicsOpacityEffect(snapshot);
  snapshot->setGraphicsEffect(opacity);
  snapshot->show();
  snapshot->raise();
  auto* fade = new QVariantAnimation(snapshot);
  fade->setDuration(kThemeAnimationMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  fade->setEasingCurve(QEasingCurve::Linear);
  connect(fade, &QVariantAnimation::valueChanged, opacity,
          [opacity](const QVariant& value) { opacity->setOpacity(value.toDouble()); });
  connect(fade, &QVariantAnimation::finished, snapshot, &QObject::deleteLater);
  fade->start();
}

void MeridaleApp::rebuildUpdateLayers() {
  const bool notice = m_updateService && m_updateService->newVersionAvailable();
  const bool forced = m_updateService && m_updateService->unsupportedVersion();
  if (notice && !m_notice) {
    m_notice = new UpdateNotice(
        m_routerView,
        [this] {
          if (m_updateService) m_updateService->setNewVersionAvailable(false);
        },
        [this] {
          if (m_updateService) startDetached(m_updateService->goToUpdateSource());
        },
        m_frame);
    m_notice->setGeometry(m_frame->rect());
    m_notice->show();
  } else if (!notice && m_notice) {
    delete m_notice;
  }
  if (forced && !m_forcedUpdate) {
    // Without a feed there is no source to open: the screen names the package manager.
    std::function<void()> update;
    if (m_options.updatesConfigured)
      update = [this] {
        if (m_updateService) startDetached(m_updateService->goToUpdateSource());
      };
    m_forcedUpdate = new ForcedUpdateScreen(
        std::move(update), [this] { m_options.exit(0); }, m_frame);
    m_forcedUpdate->setGeometry(m_frame->rect());
    m_forcedUpdate->show();
  } else if (!forced && m_forcedUpdate) {
    delete m_forcedUpdate;
  }
  stackLayers();
}

void MeridaleApp::placeThemeBubble() {
  // A right-to-left language set at start-up changes the direction before the frame exists.
  if (!m_bubble) return;
  // The circle sits kBubbleInset from the bottom and end edges; its shadow room reaches beyond.
  const QRect area = m_frame->rect();
  const QSize size = m_bubble->sizeHint();
  const int offset = kBubbleInset - ThemeBubble::kShadowMargin;
  const int x =
      layoutDirection() == Qt::RightToLeft ? offset : area.width() - offset - size.width();
  m_bubble->setGeometry(x, area.height() - offset - size.height(), size.width(), size.height());
}

void MeridaleApp::stackLayers() {
  // The bubble floats over the pages; the update layers, when there, cover it.
  m_bubble->raise();
  if (m_notice) m_notice->raise();
  if (m_forcedUpdate) m_forcedUpdate->raise();
}

}  // namespace meridale
