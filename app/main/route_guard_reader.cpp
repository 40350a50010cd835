/*
 * Copies what the route guards test into one value, checking that each source is there before
 * reading it. Nothing is kept between calls, so a later sign-in or sign-out shows only in a new
 * reading.
 */
#include "app/main/route_guard_reader.h"

#include "app/main/startup_services.h"
#include "app/settings_boxes/general_box.h"
#include "packages/tamsel/service_locator.h"
#include "platform/auth/auth_service.h"

namespace meridale {

RouteGuardValues readRouteGuardValues(const ServiceLocator& locator, const AuthService* auth,
                                      const GeneralBox* general) {
  RouteGuardValues values;
  if (locator.isRegistered<AppManager>()) {
    const AppManager& store = locator.get<AppManager>();
    values.notOnboarded = store.notOnboarded();
    values.onboarded = store.onboarded();
    values.isAuthenticated = store.isAuthenticated();
    values.hasAccount = store.hasAccount();
    values.hasUser = store.hasUser();
    values.isAnonymous = store.isAnonymous();
    values.serverUnreachableAtStart = store.serverUnreachableAtStart();
    // The account is tested before it is dereferenced; without one this is false.
    values.debugUser = store.account() && store.account()->debugUser();
  }
  // Only the presence of configurations counts, not what they hold.
  if (locator.isRegistered<LocationManager>())
    values.hasServerConfigs = locator.get<LocationManager>().configs().has_value();
  if (auth) values.currentUser = auth->currentUser();
  // The fallback false makes a missing entry read as no demo pending.
  if (general)
    values.onboardingDemoPending = general->get(GeneralBox::kOnboardingDemoPending, false);
  return values;
}

}  // namespace meridale
