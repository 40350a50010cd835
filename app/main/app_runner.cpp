// The router with its pages, and the root view mounted over it.
#include "app/main/app_startup.h"

#include "app/l10n/locale_controller.h"
#include "app/main/meridale_app.h"
#include "app/main/route_guard_reader.h"
#include "app/pages/entity/add/add_entity_page_wrapper.h"
#include "app/pages/entity/details/entity_details_page.h"
#include "app/pages/entity/edit/edit_entity_page.h"
#include "app/pages/entity/share/share_sheets.h"
#include "app/pages/home/home_page_wrapper.h"
#include "app/pages/not_found/not_found_pages.h"
#include "app/pages/onboarding/onboarding_pages.h"
#include "app/pages/settings/changelog/changelog_pages.h"
#include "app/pages/settings/settings_pages.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/services/crash_reporting/crash_reporting_setup.h"
#include "app/services/notifications/push_registry_setup.h"
#include "app/ui/auth/reset_password_page.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/intents/share_bulk_tag_entity_intent.h"
#include "meridale_config.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

// Each page change becomes a navigation breadcrumb of later crash reports.
void recordNavigation(Router& router) {
  // The signal carries only the new location, so the lambda keeps the previous one itself,
  // starting with the current location. Going from A to B and on to C records A to B, then B to C.
  QObject::connect(&router, &Router::locationChanged, &router,
                   [from = router.currentLocation()](const QString& to) mutable {
                     // Asked at each change, so navigation works without crash reporting and is
                     // recorded from the moment it is there.
                     if (auto crashReporting = CrashReporting::current())
                       crashReporting->recordNavigation(from, to);
                     // Stands outside the condition so that the previous location stays right
                     // while nothing is being recorded.
                     from = to;
                   });
}

}  // namespace

// Makes the router, then fills its registry with the pages. Settings, general settings and the
// auth service must exist by now, because they are dereferenced here; the documents may be
// missing. Many of the functions registered here capture this object, so it has to outlive the
// pages and the router's use of them.
void AppStartup::buildRouter(const QString& location) {
  m_router = std::make_unique<Router>(appRouterConfig(location, [this] {
    // The guards read whatever services are registered at each navigation.
    return readRouteGuardValues(*m_locator, m_auth.get(), m_general ? &*m_general : nullptr);
  }));
  // Has to follow the creation of the router, whose current location becomes the first "from".
  recordNavigation(*m_router);
  // Passes a function instead of finished services, so they are looked up when it runs and not
  // while the router is being built.
  registerHomePage(m_router->registry(),
                   [this] { return homePageServices(*m_locator, m_settings->box()); });
  registerOnboardingPages(m_router->registry(), m_settings->box(), *m_locator, *m_router);
  registerAddEntityPage(m_router->registry(), *m_locator, m_settings->box());
  // Builds a fresh set of services at each call. The general ones come from the locator; those
  // that need the window, the root view or the auth service are added here, as start-up holds
  // them.
  registerSettingsPages(m_router->registry(), m_settings->box(), [this] {
    SettingsPageServices services = settingsPageServices(*m_locator);
    services.auth = m_auth.get();
    services.toggleSystemTrayMode = [this](bool enable) {
      return m_locator->get<SystemManager>().toggleSystemTrayMode(enable);
    };
    // The window operations are reached when the page calls this, so they needn't exist yet while
    // the pages are being registered.
    services.setAlwaysOnTop = [this](bool onTop) { m_windowOperations->setAlwaysOnTop(onTop); };
    services.setResizable = [this](bool resizable) { setWindowResizable(resizable); };
    services.deleteSignedInUser = [this]() -> QCoro::Task<> {
      // Without a signed-in user there is nothing to delete, and the task simply completes.
      if (!m_auth->currentUser()) co_return;
      // A local of the coroutine, so it stays alive in its frame until the awaited deletion has
      // finished.
      AccountDeletion deletion(accountDeletionServices());
      co_await deletion.deleteUserAndData();
    };
    services.signOutOfProviders = [this] { return m_auth->signOut(); };
    // The root view is mounted separately by appRunner(), so it is looked up at each call. While
    // there is none, the bubble counts as not shown and setting it does nothing.
    services.themeBubbleShown = [this] {
      const MeridaleApp* root = rootView();
      return root && root->themeMode().bubbleShown();
    };
    services.setThemeBubbleShown = [this](bool shown) {
      if (MeridaleApp* root = rootView()) root->themeMode().setBubbleShown(shown);
    };
    services.signedInEmail = [this]() -> std::optional<std::string> {
      const std::optional<AuthUser> user = m_auth->currentUser();
      // Gives no value in two cases: nobody is signed in, or the account has no email.
      return user ? user->email : std::nullopt;
    };
    services.deleteAccount = [this](QWidget* context) -> QCoro::Task<> {
      AccountDeletion deletion(accountDeletionServices());
      // Needs a widget as its context and gets the sign-out as a callback, whereas
      // deleteSignedInUser above needs neither.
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
                                    [this](const RouterState& state, const std::any&) -> QWidget* {
                                      // The pointer form of any_cast returns nullptr instead of
                                      // throwing when the extra is empty or holds another type.
                                      // The page then opens with an empty email.
                                      const auto* email = std::any_cast<QString>(&state.extra);
                                      return new VellForgotPasswordPage(
                                          *m_auth, m_settings->box(), email ? *email : QString());
                                    });
  m_router->registry().registerPage(
      "ResetPasswordPage", [this](const RouterState& state, const std::any&) -> QWidget* {
        const auto* args = std::any_cast<QStringList>(&state.extra);
        ResetPasswordPage::Options options;
        // The extra must be a list of exactly two strings, the code first and the email second.
        // With any other length or type both options keep their defaults, and the page still
        // opens.
        if (args && args->size() == 2) {
          options.code = args->at(0);
          options.email = args->at(1);
        }
        // Signing in ends with a new init() of the app manager, whose result is passed back to the
        // page.
        options.finishSignIn = [this]() -> QCoro::Task<bool> {
          co_return co_await m_locator->get<AppManager>().init(true);
        };
        options.onDone = [this] { m_router->go(kHomeLocation); };
        return new ResetPasswordPage(*m_auth, m_settings->box(), std::move(options));
      });
  // Without documents these pages aren't registered at all, as they take a reference to them.
  if (m_documents) registerChangelogPages(m_router->registry(), m_settings->box(), *m_documents);
  registerNotFoundPages(m_router->registry(), m_settings->box());
}

// Mounts the root view on the window, which must exist, and hands it what it needs from start-up.
// The settings, locale controller and preferences are passed as plain pointers, so they must
// outlive the view.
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
             // The callback returns nothing that could be awaited, so the task is started detached
             // and runs on by itself. The two sheets below are opened in the same way.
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

// Put together anew for each sheet from the registered app manager and the settings, so the app
// manager must be registered before a share sheet is opened.
ShareEnvironment AppStartup::shareEnvironment() const {
  return ShareEnvironment::of(m_locator->get<AppManager>(), m_settings->box());
}
// Gives nullptr while the window has no root view, or if it is of another class; callers have to
// check for that.
MeridaleApp* AppStartup::rootView() const {
  return qobject_cast<MeridaleApp*>(m_window->rootView());
}
}  // namespace meridale
