/*
 * Ties the page and shell names that routes use to factories that build the onboarding widgets and
 * hand them their services. Registration itself builds no widget: a factory runs when its page is
 * wanted and works through references captured here. Some services are fetched from the locator
 * while the page is being built, others sit behind callbacks that fetch them at the moment of use.
 */
#include "app/pages/onboarding/onboarding_pages.h"

#include "app/pages/onboarding/demo_page.h"
#include "app/pages/onboarding/internet_required_page.h"
#include "app/pages/onboarding/notice_pages.h"
#include "app/pages/onboarding/setup_page.h"
#include "app/pages/onboarding/sign_in_page.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/system_tray_page.h"
#include "app/pages/onboarding/verify_email_page.h"
#include "app/pages/onboarding/welcome_page.h"
#include "app/routing/app_routes.h"
#include "app/routing/page_registry.h"
#include "app/routing/router.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/onboarding/onboarding_manager.h"
#include "app/services/place_search/location_manager.h"
#include "app/tray/system_manager.h"
#include "packages/tamsel/service_locator.h"

namespace meridale {

void registerOnboardingPages(PageRegistry& registry, Box& settings, ServiceLocator& locator,
                             Router& router) {
  registry.registerShell("SkyShellBackground", [&router](const RouterState& state, QWidget* page) {
    return new SkyShellBackground(state, page, &router);
  });
  registry.registerPage(
      "InternetRequiredPage", [&settings, &locator](const RouterState&, const std::any&) {
        // The location manager is looked up while the page is being built, so it has to be
        // registered in the locator by then, not yet at registration.
        return new InternetRequiredPage(
            {.settings = &settings, .locationManager = &locator.get<LocationManager>()});
      });
  registry.registerPage("WelcomePage", [&settings](const RouterState& state, const std::any&) {
    // Only the session-ended reason in the query selects that variant of the page; a missing
    // parameter or another value gives the plain welcome.
    const bool ended = state.queryParameters.value(kSignedOutQuery) == kSessionEndedReason;
    return new WelcomePage(settings,
                           ended ? WelcomePage::Reason::sessionEnded : WelcomePage::Reason::none);
  });
}

void registerOnboardingChoicePages(PageRegistry& registry, Box& settings, Box& general,
                                   AuthService& auth, ServiceLocator& locator) {
  registry.registerPage("VerifyEmailPage", [&settings, &auth, &locator](const RouterState&,
                                                                        const std::any&) {
    return new VerifyEmailPage({.settings = &settings,
                                .auth = &auth,
                                .signOut = [&locator](QPointer<QWidget> context) -> QCoro::Task<> {
                                  // The store is looked up when the sign-out is asked for, because
                                  // a sign-out can replace the registered one. The captured
                                  // locator is read before the first suspension and not after it;
                                  // keep that order, as a coroutine lambda does not keep its
                                  // captures alive by itself.
                                  AppManager& store = locator.get<AppManager>();
                                  SignOutOptions options{.clearPreferences = true};
                                  co_await store.signOut(context, std::move(options));
                                }});
  });
  registry.registerPage("DemoPage",
                        [&settings, &general, &locator](const RouterState&, const std::any&) {
                          // The user is asked for once, during the build, unlike the store lookups
                          // behind callbacks on the neighbouring pages.
                          return new DemoPage({.settings = &settings,
                                               .general = &general,
                                               .me = locator.get<AppManager>().user(),
                                               .signPosts = onboardingFromLocator(locator)});
                        });
  registry.registerPage("SystemTrayPage", [&settings, &locator](const RouterState&,
                                                                const std::any&) {
    return new SystemTrayPage({.settings = &settings,
                               .toggleSystemTrayMode = [&locator](bool enable) -> QCoro::Task<> {
                                 co_await locator.get<SystemManager>().toggleSystemTrayMode(enable);
                               },
                               .hasUserAndAccount =
                                   [&locator] {
                                     // Fetched anew on every call, so the answer follows the store
                                     // registered at that moment. It is true only when the user
                                     // and the account are both there.
                                     const AppManager& store = locator.get<AppManager>();
                                     return store.hasUser() && store.hasAccount();
                                   }});
  });
  registry.registerPage("SkipRegistrationPage", [&settings](const RouterState&, const std::any&) {
    return new SkipRegistrationPage(settings);
  });
  registry.registerPage(
      "MigrationPage", [&settings, &locator](const RouterState&, const std::any&) {
        return new MigrationPage(settings,
                                 [&locator] { return locator.get<AppManager>().notOnboarded(); });
      });
}

void registerSignInAndSetupPages(PageRegistry& registry, Box& settings, ServiceLocator& locator,
                                 AuthService& auth) {
  // Makes a fresh set of services for each page. The captures refer to the caller's objects and
  // not to this function's parameters, so the copies held by the two factories stay valid after it
  // returns. The clock is left null, which the setup page replaces with Qt's timers.
  const auto services = [&settings, &locator, &auth] {
    return SessionPageServices{
        .settings = &settings, .auth = &auth, .appManager = [&locator]() -> AppManager& {
          return locator.get<AppManager>();
        }};
  };
  registry.registerPage("SignInPage", [services](const RouterState&, const std::any& args) {
    // The pointer form of `any_cast` gives null, without throwing, when the route carried no
    // arguments or some of another type; the page then gets default arguments.
    const auto* signIn = std::any_cast<SignInPageArgs>(&args);
    return new SignInPage(services(), signIn ? *signIn : SignInPageArgs{});
  });
  registry.registerPage("SetupPage", [services](const RouterState&, const std::any&) {
    return new SetupPage(services());
  });
}

}  // namespace meridale
