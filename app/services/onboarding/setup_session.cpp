/*
 * Settles which user the setup page works with: a signed-in user is answered at once, and
 * otherwise one anonymous sign-in is run under a time limit and its outcome mapped to a result.
 */
#include "app/services/onboarding/setup_session.h"

#include "packages/tamsel/with_timeout.h"

namespace meridale {

QCoro::Task<SetupSessionResult> resolveSetupSession(std::optional<AuthUser> current,
                                                    AnonymousSignIn signInAnonymously,
                                                    TimerSource& timers) {
  if (current) {
    if (current->uid.empty()) co_return SetupSessionFailed{SetupSessionFailure::invalidSession};
    co_return SetupSessionReady{current->uid, false};
  }
  std::optional<AuthUser> user;
  bool timedOut = false;
  auto bounded = withTimeout(signInAnonymously(), kSetupSignInTimeout, timers);
  try {
    user = co_await std::move(bounded);
  } catch (const TimeoutError&) {
    timedOut = true;
  }
  if (timedOut) co_return SetupSessionFailed{SetupSessionFailure::signInUnreachable};
  // An empty uid counts as no user, so a ready result never carries an empty uid.
  if (!user || user->uid.empty())
    co_return SetupSessionFailed{SetupSessionFailure::anonymousSignInEmpty};
  co_return SetupSessionReady{user->uid, true};
}

}  // namespace meridale
