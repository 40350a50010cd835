/*
 * Undoes a sign-in in two independent steps, push teardown and then sign-out, so that a failure in
 * the first does not prevent the second. The order matters because unregistering a token is posted
 * with the signed-in user's identity token.
 */
#include "app/services/onboarding/release_auth_session.h"

#include "packages/tamsel/exception_text.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {}  // namespace

QCoro::Task<> releaseAuthSession(AuthService& auth, NotificationsReset* notifications) {
  const auto logger = VellLogger::withOptions("releaseAuthSession");
  logger->info("Releasing auth session", {{"reason", "AccountReadError during sign-in"}});
  const auto current = auth.currentUser();
  // Without a current user, reset still runs and gets no uid.
  const std::optional<std::string> uid =
      current ? std::optional(current->uid) : std::optional<std::string>();

  std::exception_ptr failure;
  if (notifications) {
    try {
      co_await notifications->reset(uid);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure)
      logger->error("Push teardown failed during release", LogError(exceptionText(failure)));
  } else {
    logger->warning("NotificationsService not registered; cannot release the push token.");
  }

  // Cleared so that a teardown failure is not reported again as a failed sign-out.
  failure = nullptr;
  try {
    co_await auth.signOut();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    logger->error("FirebaseAuth sign-out failed during release", LogError(exceptionText(failure)));
}

}  // namespace meridale
