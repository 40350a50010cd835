/*
 * Assembles a RemindersService from objects the caller keeps owning; dependencies not named here
 * keep their default member values.
 */
#include "app/services/reminders/reminders_setup.h"

#include "platform/auth/auth_service.h"

namespace meridale {

std::unique_ptr<RemindersService> makeRemindersService(AuthService& auth, DocumentStore& documents,
                                                       MessagingService* messaging, Box& settings,
                                                       RemindersPushHandlers push) {
  // The token source outlives this call, so it holds a plain pointer, and `auth` has to outlive
  // the service.
  AuthService* source = &auth;
  return std::make_unique<RemindersService>(RemindersService::Dependencies{
      .auth = &auth,
      .documents = &documents,
      .messaging = messaging,
      .identityToken = [source]() -> QCoro::Task<std::optional<QString>> {
        // Checked on every token request, so signing out later yields none without calling
        // getIdToken.
        if (!source->currentUser()) co_return std::nullopt;
        const std::string token = co_await source->getIdToken();
        co_return QString::fromStdString(token);
      },
      .onForegroundMessage = std::move(push.onForegroundMessage),
      .onMessageOpenedApp = std::move(push.onMessageOpenedApp),
      .settings = &settings});
}

}  // namespace meridale
