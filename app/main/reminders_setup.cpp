/*
 * Wires the reminders service to the objects it shares with the rest of the app and hands it
 * callbacks that run later. The identity and details callbacks read the current user and the
 * settings box when they are called, so a change after this wiring still counts.
 */
#include "app/main/reminders_setup.h"

#include "app/l10n/app_date_format.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/reminders/notification_prompt_sheets.h"
#include "app/ui/reminders/reminder_details_bottom_sheet.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "packages/tamsel/detached_task.h"
#include "platform/auth/auth_service.h"

namespace meridale {

std::unique_ptr<RemindersService> makeRemindersService(AuthService& auth, DocumentStore& documents,
                                                       MessagingService* messaging, Box& settings,
                                                       RemindersPushHandlers push) {
  // The callbacks outlive this call and keep these pointers, so `auth` and `settings` must outlive
  // them.
  AuthService* source = &auth;
  Box* box = &settings;
  return std::make_unique<RemindersService>(RemindersService::Dependencies{
      .auth = &auth,
      .documents = &documents,
      .messaging = messaging,
      .prompts = std::make_shared<NotificationPromptSheets>(),
      .identityToken = [source]() -> QCoro::Task<std::optional<QString>> {
        // With nobody signed in the result is nullopt, not an empty string, and no token is
        // requested.
        if (!source->currentUser()) co_return std::nullopt;
        const std::string token = co_await source->getIdToken();
        co_return QString::fromStdString(token);
      },
      .onForegroundMessage = std::move(push.onForegroundMessage),
      .onMessageOpenedApp = std::move(push.onMessageOpenedApp),
      .presentDetails =
          [box](QWidget* view, const Reminder& reminder) {
            const AppDateFormat format = AppDateFormat::of(view, SettingsBox(*box));
            // The callback is not a coroutine, so the sheet's task runs detached and nothing here
            // waits for it to close.
            startDetached(ReminderDetailsBottomSheet::show(view, reminder, {deviceZone(), format}));
          },
      .settings = &settings});
}

}  // namespace meridale
