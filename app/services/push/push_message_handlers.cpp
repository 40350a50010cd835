/*
 * Turns messages from the messaging layer into actions on reminders. A foreground message is
 * parsed, checked against the current user and passed by payload type to RemindersPush, while an
 * opened one ends as a tap queued on the service. Both coroutines hold the service through a
 * QPointer, because it can be destroyed while they are suspended. A separate connection reconciles
 * the service after messages handled in the background.
 */
#include "app/services/push/push_message_handlers.h"

#include <QPointer>

#include "app/services/push/push_payload.h"
#include "app/services/push/push_recipient.h"
#include "app/services/push/reminders_push.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

// Searches the list in order and returns a copy, which stays valid if the list changes later.
std::optional<Reminder> listedReminder(const RemindersService& service, const std::string& id) {
  for (const Reminder& reminder : *service.reminders())
    if (reminder.id == id) return reminder;
  return std::nullopt;
}

}  // namespace

QCoro::Task<> handleForegroundMessage(RemindersService& service, RemoteMessage message,
                                      const AuthService* auth) {
  // readPushPayload returns null when this entry is absent, and the payload is dereferenced below
  // without a null check.
  if (!message.data.contains("data")) co_return;
  QPointer<RemindersService> self(&service);
  try {
    std::shared_ptr<const NotificationData> payload =
        readPushPayload(message, PushReader::foreground);
    const bool forUs = co_await shouldHandlePush(*payload, auth);
    // The service may have gone during the await, so self is tested before it is used again.
    if (!forUs || !self) co_return;
    // The payload's dynamic type picks the action; a payload of another type is ignored without a
    // log line.
    if (const auto* reminder = dynamic_cast<const ReminderNotificationData*>(payload.get())) {
      co_await RemindersPush::handlePush(*reminder, &self->scheduler());
    } else if (const auto* cancel =
                   dynamic_cast<const ReminderCancelNotificationData*>(payload.get())) {
      // handleCancelPush logs a std::exception itself, so the reconcile below runs even after a
      // failed withdrawal.
      co_await RemindersPush::handleCancelPush(*cancel, &self->scheduler());
      // The reminder may only have been edited elsewhere: it stays listed, and is scheduled
      // again (at its new time once the cloud says so) rather than lost.
      if (self) co_await self->reconcile();
    }
  } catch (const std::exception& error) {
    VellLogger::error<RemindersService>(
        "Failed to handle foreground reminder push",
        {.error = LogError(error), .stackTrace = StackTrace::current(), .method = "FCM"});
  }
}

QCoro::Task<> handleMessageOpenedApp(RemindersService& service, RemoteMessage message,
                                     const AuthService* auth) {
  QPointer<RemindersService> self(&service);
  // Declared outside the try because data points into it and is still used after the await.
  std::shared_ptr<const NotificationData> payload;
  try {
    payload = readPushPayload(message, PushReader::foreground);
  } catch (const std::exception& error) {
    VellLogger::error<RemindersService>(
        "Failed to parse reminder notification data",
        {.error = LogError(error), .stackTrace = StackTrace::current(), .method = "FCM"});
    co_return;
  }
  const auto* data = dynamic_cast<const ReminderNotificationData*>(payload.get());
  // Also the way out for a message with no "data" entry: the payload is null then, and so is the
  // cast.
  if (!data) co_return;
  const bool forUs = co_await shouldHandlePush(*data, auth);
  if (!forUs || !self) co_return;
  std::optional<Reminder> reminder = data->reminder();
  // The embedded reminder wins; the list is searched by id only when the push carries none.
  if (!reminder) reminder = listedReminder(*self, data->reminderId());
  if (!reminder) {
    VellLogger::warning<RemindersService>(
        "Tapped reminder push had no usable reminder",
        {.data = ordered_json{{"reminderId", data->reminderId()}}, .method = "FCM"});
    co_return;
  }
  self->queueTap(std::move(*reminder));
}

void reconcileAfterBackgroundPushes(MessagingService& messaging, RemindersService& service) {
  // With the service as context object, Qt drops the connection when the service is destroyed.
  QObject::connect(&messaging, &MessagingService::backgroundMessageHandled, &service,
                   [self = QPointer<RemindersService>(&service)] {
                     // The QPointer is passed as a parameter because a coroutine copies its
                     // parameters into its frame. A capture would live in the lambda object, which
                     // is gone once this statement ends.
                     startDetached([](QPointer<RemindersService> service) -> QCoro::Task<> {
                       try {
                         if (service) co_await service->reconcile();
                       } catch (const std::exception& error) {
                         VellLogger::error<RemindersService>(
                             "Failed to reconcile reminders with local notifications",
                             {.error = LogError(error), .stackTrace = StackTrace::current()});
                       }
                     }(self));
                   });
}

RemindersPushHandlers pushMessageHandlers(const AuthService& auth) {
  // The handlers keep only this pointer, so auth must outlive them and the coroutines they start.
  const AuthService* source = &auth;
  // Plain lambdas: the coroutines hold their own copies of what they need.
  return {.onForegroundMessage =
              [source](RemindersService& service, RemoteMessage message) {
                return handleForegroundMessage(service, std::move(message), source);
              },
          .onMessageOpenedApp =
              [source](RemindersService& service, RemoteMessage message) {
                return handleMessageOpenedApp(service, std::move(message), source);
              }};
}

}  // namespace meridale
