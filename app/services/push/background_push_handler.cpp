/*
 * Handles a push message that arrives while the app is in the background. The handler prepares
 * logging and storage, reads the payload into a typed notification and passes it to
 * processNotification, which checks whether the push should be handled here and sends reminders
 * and cancellations to RemindersPush. Errors in either step are logged and go no further, so one
 * bad message does not fail the caller's task.
 */
#include "app/services/push/background_push_handler.h"

#include "app/services/push/push_payload.h"
#include "app/services/push/push_recipient.h"
#include "app/services/push/reminders_push.h"
#include "app/services/push/remote_message_print.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr std::string_view kMethod = "FCM";

void debugLine(std::string_view message, std::optional<ordered_json> data = std::nullopt) {
  VellLogger::debug(message, {.data = std::move(data), .method = kMethod});
}

void errorLine(std::string_view message, const std::exception& error) {
  VellLogger::error(
      message, {.error = LogError(error), .stackTrace = StackTrace::current(), .method = kMethod});
}

// A failure is only logged, so the message is still processed without storage.
QCoro::Task<> initWorkerStorage() {
  try {
    VellStorage* storage = co_await VellStorage::init(std::make_unique<SharedPreferencesBackend>());
    (void)storage;
  } catch (const std::exception& error) {
    errorLine("Failed to initialise storage in the messaging background worker", error);
  }
}

}  // namespace

QCoro::Task<> firebaseMessagingBackgroundHandler(RemoteMessage message) {
  // The logger comes first because the steps after it, storage setup included, write to it.
  VellLogger::init(LogMode::enabled);
  co_await initWorkerStorage();
  printToConsole(message, "background");
  debugLine("Firebase Messaging background handler called");
  try {
    std::optional<ordered_json> payload = pushPayloadObject(message, PushReader::background);
    // Without a readable payload there is nothing to process, and this ends quietly.
    if (!payload) co_return;
    debugLine("Message Data", pushSummary(*payload));
    // The payload is moved away here, so its summary has to be logged before.
    std::shared_ptr<const NotificationData> data =
        NotificationData::fromJson(std::make_shared<ordered_json>(std::move(*payload)));
    co_await processNotification(std::move(data));
  } catch (const std::exception& error) {
    errorLine("Error in background handler", error);
  }
}

// data must not be null: its type is read before the try block. Taking the pointer by value keeps
// the notification alive across each co_await, which the references passed to RemindersPush rely
// on.
QCoro::Task<> processNotification(std::shared_ptr<const NotificationData> data) {
  debugLine("Processing background notification: type: " + data->type());
  try {
    const bool forUs = co_await shouldHandlePush(*data, nullptr);
    if (!forUs) co_return;
    // Recognised by its type string and dropped before the casts below.
    if (data->type() == WidgetUpdateNotificationData::kType) {
      debugLine("Widget update notifications are only supported on Android and iOS. Skipping.");
      co_return;
    }
    if (const auto* reminder = dynamic_cast<const ReminderNotificationData*>(data.get())) {
      co_await RemindersPush::handlePush(*reminder);
    } else if (const auto* cancel =
                   dynamic_cast<const ReminderCancelNotificationData*>(data.get())) {
      co_await RemindersPush::handleCancelPush(*cancel);
    } else {
      // Other types are logged but cause no action, and still count as done.
      debugLine("Received arbitrary notification data.", pushSummary(data->toJson()));
    }
    debugLine("Done!");
  } catch (const std::exception& error) {
    errorLine("Error processing notification", error);
  }
}

}  // namespace meridale
