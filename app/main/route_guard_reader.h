#pragma once

#include "app/routing/router_state.h"

namespace meridale {

class AuthService;
class GeneralBox;
class ServiceLocator;

/// The route guards' values from the services registered now: the account store, the
/// place-search manager, the authentication service and the box "general". A service not
/// registered (while a sign-out re-initialises) reads as holding nothing.
RouteGuardValues readRouteGuardValues(const ServiceLocator& locator, const AuthService* auth,
                                      const GeneralBox* general);

}  // namespace meridale
