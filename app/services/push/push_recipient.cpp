/*
 * Decides whether a push belongs to the user this device acts for. shouldHandlePush takes the
 * addressee from the payload, has resolveCurrentUid find the current user, and lets the push
 * through only when both agree. The identifier in storage is read only when the auth layer is
 * absent or has no signed-in user.
 */
#include "app/services/push/push_recipient.h"

#include "app/services/push/push_payload.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

// Written by the account store at each sign-in; kept here so the worker needs no store.
const QString kLastUidKey = QStringLiteral("last_uid");

ordered_json textOrNull(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json();
}

}  // namespace

QCoro::Task<std::optional<std::string>> resolveCurrentUid(const AuthService* auth) {
  if (auth) {
    if (const std::optional<AuthUser> user = auth->currentUser()) {
      std::optional<std::string> uid = user->uid;
      co_return uid;
    }
  }
  std::optional<std::string> stored;
  try {
    const std::optional<QString> read = co_await VellStorage::instance().getString(kLastUidKey);
    // An empty stored value is treated like a missing one, so no user is resolved from it.
    if (read && !read->isEmpty()) stored = read->toStdString();
  } catch (const std::exception& error) {
    VellLogger::warning("Could not resolve current uid for push routing",
                        {.data = ordered_json{{"error", error.what()}}, .method = "FCM"});
  }
  co_return stored;
}

QCoro::Task<bool> shouldHandlePush(const NotificationData& data, const AuthService* auth) {
  // The coroutine frame holds data only as a reference, so the addressee and type are copied out
  // before the first await.
  const std::optional<std::string> addressed = addressedUserOf(data);
  const std::string type = data.type();
  std::optional<std::string> current = co_await resolveCurrentUid(auth);
  // A payload that names nobody could be anyone's: it is not shown to whoever is signed in.
  if (addressed && isPushForCurrentUser(current, *addressed)) co_return true;
  // An absent identifier is logged as JSON null, which tells "names nobody" apart from a mismatch.
  VellLogger::error("Dropped a push addressed to a different user",
                    {.data = ordered_json{{"type", type},
                                          {"payloadUserId", textOrNull(addressed)},
                                          {"currentUid", textOrNull(current)}},
                     .method = "FCM"});
  co_return false;
}

}  // namespace meridale
