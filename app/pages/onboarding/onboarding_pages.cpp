#include "app/pages/onboarding/onboarding_pages.h"

#include "app/pages/onboarding/internet_required_page.h"
#include "app/pages/onboarding/setup_page.h"
#include "app/pages/onboarding/sign_in_page.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/welcome_page.h"
#include "app/routing/page_registry.h"
#include "app/routing/router.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/place_search/location_manager.h"
#include "packages/tamsel/service_locator.h"

namespace meridale {

void registerOnboardingPages(PageRegistry& registry, Box& settings, ServiceLocator& locator,
                             Router& router) {
  registry.registerShell("SkyShellBackground", [&router](const RouterState& state, QWidget* page) {
    return new SkyShellBackground(state, page, &router);
  });
  registry.registerPage(
      "InternetRequiredPage", [&settings, &locator](const RouterState&, const std::any&) {
        return new InternetRequiredPage(
            {.settings = &settings, .locationManager = &locator.get<LocationManager>()});
      });
  registry.registerPage("WelcomePage", [&settings](const RouterState&, const std::any&) {
    return new WelcomePage(settings);
  });
}

void registerSignInAndSetupPages(PageRegistry& registry, Box& settings, ServiceLocator& locator,
                                 AuthService& auth) {
  const auto services = [&settings, &locator, &auth] {
    return SessionPageServices{
        .settings = &settings, .auth = &auth, .appManager = [&locator]() -> AppManager& {
          return locator.get<AppManager>();
        }};
  };
  registry.registerPage("SignInPage", [services](const RouterState&, const std::any& args) {
    const auto* signIn = std::any_cast<SignInPageArgs>(&args);
    return new SignInPage(services(), signIn ? *signIn : SignInPageArgs{});
  });
  registry.registerPage("SetupPage", [services](const RouterState&, const std::any&) {
    return new SetupPage(services());
  });
}

}  // namespace meridale
