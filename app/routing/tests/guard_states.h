#pragma once

#include "app/routing/router_state.h"
#include "tests/support/qt_printers.h"

namespace meridale::test {

// Guard values of the users the route tests meet.
inline AuthUser authUser(bool anonymous, bool verified) {
  AuthUser user;
  user.uid = "u1";
  user.isAnonymous = anonymous;
  user.emailVerified = verified;
  return user;
}

inline RouteGuardValues signedOut() { return {.notOnboarded = true}; }

// Signed in with an account and the own entity: onboarding is done.
inline RouteGuardValues onboardedUser(bool anonymous = false, bool verified = true) {
  return {.onboarded = true,
          .isAuthenticated = true,
          .hasAccount = true,
          .hasUser = true,
          .isAnonymous = anonymous,
          .currentUser = authUser(anonymous, verified)};
}

// Signed in, onboarding not finished.
inline RouteGuardValues onboardingUser(bool hasAccount, bool anonymous, bool verified) {
  return {.notOnboarded = true,
          .isAuthenticated = true,
          .hasAccount = hasAccount,
          .isAnonymous = anonymous,
          .currentUser = authUser(anonymous, verified)};
}

}  // namespace meridale::test
