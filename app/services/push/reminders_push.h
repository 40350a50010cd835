#pragma once

#include <QCoro/QCoroTask>

#include "packages/core/notification_data.h"

namespace meridale {

class LocalNotificationScheduler;

/// What a reminder push and a cancellation push do to this device's local notifications. They
/// need no reminders service, so the background worker uses them too: a null scheduler makes a
/// new one over this thread's notification facility.
class RemindersPush {
 public:
  RemindersPush() = delete;

  /// Whether the push is shown here: never when it is alerting, else when this device holds no
  /// pending notification of its reminder, or when that cannot be told (logged).
  static QCoro::Task<bool> shouldRenderPush(ReminderNotificationData data,
                                            LocalNotificationScheduler& scheduler);
  /// Shows the push at once unless it is swallowed in favour of the local notification; a tap
  /// on it opens the embedded reminder. A failure to show reaches the caller.
  static QCoro::Task<> handlePush(ReminderNotificationData data,
                                  LocalNotificationScheduler* scheduler = nullptr);
  /// Withdraws the local notification of the payload's reminder; never fails (logged).
  static QCoro::Task<> handleCancelPush(ReminderCancelNotificationData data,
                                        LocalNotificationScheduler* scheduler = nullptr);
};

}  // namespace meridale
