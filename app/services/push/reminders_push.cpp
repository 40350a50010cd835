/*
 * Applies reminder and cancellation pushes to the notifications of this device. handlePush asks
 * shouldRenderPush whether a pending local notification already covers the reminder and shows the
 * push only if none does; handleCancelPush withdraws the local one. Both work on the caller's
 * scheduler or on one that lasts for the call.
 */
#include "app/services/push/reminders_push.h"

#include <memory>

#include "app/services/reminders/local_notification_scheduler.h"
#include "app/services/reminders/reminders_service.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

// The caller's scheduler, or one of our own kept alive by the returned holder.
LocalNotificationScheduler& schedulerOr(LocalNotificationScheduler* given,
                                        std::unique_ptr<LocalNotificationScheduler>& own) {
  if (given) return *given;
  own = std::make_unique<LocalNotificationScheduler>();
  return *own;
}

}  // namespace

QCoro::Task<bool> RemindersPush::shouldRenderPush(ReminderNotificationData data,
                                                  LocalNotificationScheduler& scheduler) {
  // An alerting push is turned down before the pending ids are read, whatever they hold.
  if (data.alerting()) co_return false;
  // Stays false if the read below throws, so the push is then shown.
  bool pendingHere = false;
  try {
    const std::set<std::string> pending = co_await scheduler.readPendingReminderIds();
    pendingHere = pending.contains(data.reminderId());
  } catch (const std::exception& error) {
    // Shown twice at worst, never lost.
    VellLogger::warning<RemindersService>(
        "Could not determine local reminder state; rendering push",
        {.data = ordered_json{{"reminderId", data.reminderId()}, {"error", error.what()}},
         .method = "FCM"});
  }
  // With "r1" pending, a push for "r1" gives false and one for "r2" gives true.
  co_return !pendingHere;
}

QCoro::Task<> RemindersPush::handlePush(ReminderNotificationData data,
                                        LocalNotificationScheduler* given) {
  // Kept in the coroutine frame so that a scheduler made here outlives the awaits that use it; it
  // stays null when the caller gave one.
  std::unique_ptr<LocalNotificationScheduler> own;
  LocalNotificationScheduler& scheduler = schedulerOr(given, own);
  const bool render = co_await shouldRenderPush(data, scheduler);
  if (!render) {
    VellLogger::debug<RemindersService>(
        "Swallowed reminder push in favour of the local notification.", {.method = "FCM"});
    co_return;
  }
  // An absent body stays absent instead of becoming empty text. The reminder is passed on even if
  // the push embeds none, with its id alongside.
  LocalNotificationScheduler::ShowNow request{
      .body =
          data.body() ? std::optional<QString>(QString::fromStdString(*data.body())) : std::nullopt,
      .reminder = data.reminder(),
      .reminderId = data.reminderId(),
      .title = QString::fromStdString(data.title())};
  co_await scheduler.showNow(std::move(request));
}

QCoro::Task<> RemindersPush::handleCancelPush(ReminderCancelNotificationData data,
                                              LocalNotificationScheduler* given) {
  // Copied before the try so that the catch block can name the reminder too.
  const std::string reminderId = data.reminderId();
  try {
    // Made inside the try, so a scheduler that cannot be constructed is logged like a failed
    // withdrawal.
    std::unique_ptr<LocalNotificationScheduler> own;
    LocalNotificationScheduler& scheduler = schedulerOr(given, own);
    co_await scheduler.withdraw(reminderId);
    VellLogger::debug<RemindersService>(
        "Cancelled a local reminder on request from another device.",
        {.data = ordered_json{{"reminderId", reminderId}}, .method = "FCM"});
  } catch (const std::exception& error) {
    VellLogger::warning<RemindersService>(
        "Failed to cancel a local reminder from a cancellation push",
        {.data = ordered_json{{"reminderId", reminderId}, {"error", error.what()}},
         .method = "FCM"});
  }
}

}  // namespace meridale
