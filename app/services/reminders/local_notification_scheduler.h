#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "packages/core/reminder.h"
#include "platform/notifications/local_notifications.h"

namespace meridale {

class NotificationPrompts;

/// Turns reminders into local notifications and back: schedules one per reminder at its fire
/// moment, shows one at once for a push, withdraws, lists what is pending, reports clicks and
/// asks for the permission to notify. Every operation but `taps` and the static ones first
/// initialises the facility; a failed initialisation reaches the caller and is retried next time.
class LocalNotificationScheduler : public QObject {
  Q_OBJECT
 public:
  /// What `showNow` shows.
  struct ShowNow {
    std::optional<QString> body;
    std::optional<Reminder> reminder;
    std::string reminderId;
    QString title;
  };

  /// Over this thread's facility.
  LocalNotificationScheduler();
  /// Over `facility`, which must outlive the scheduler; `nowMs` is the clock (ms since the
  /// epoch), the system's by default; `prompts` explain and ask on the way to the permission.
  explicit LocalNotificationScheduler(LocalNotifications& facility,
                                      std::function<qint64()> nowMs = {},
                                      std::shared_ptr<NotificationPrompts> prompts = {});

  QCoro::Task<> init();
  /// Delivers once at the reminder's fire moment, withdrawing an earlier notification of it;
  /// does nothing when that moment is not in the future. Facility failures propagate.
  QCoro::Task<> schedule(Reminder reminder);
  /// Shows a notification at once; a click opens the embedded reminder, when there is one.
  QCoro::Task<> showNow(ShowNow request);
  /// Withdraws the reminder's notification; logs and swallows failures.
  QCoro::Task<> cancel(std::string reminderId);
  /// The same, but a failure reaches the caller.
  QCoro::Task<> withdraw(std::string reminderId);
  /// The reminder ids of the pending notifications; empty (logged) when they cannot be read.
  QCoro::Task<std::set<std::string>> pendingReminderIds();
  /// The same, but a failure to read them reaches the caller.
  QCoro::Task<std::set<std::string>> readPendingReminderIds();
  /// The reminders embedded in the pending notifications (those without one are left out);
  /// empty (logged) when they cannot be read.
  QCoro::Task<std::vector<Reminder>> pendingReminders();
  /// The reminder whose notification launched the app, or none; never fails.
  QCoro::Task<std::optional<Reminder>> takeLaunchReminder();
  /// Whether notifications may be shown now.
  QCoro::Task<bool> hasPermission();
  /// Explains, then asks the system; true when notifications may be shown. False as soon as
  /// `context` is no longer shown, and without prompts unless already allowed; a refusal by
  /// the system is explained by the prompts.
  QCoro::Task<bool> ensurePermission(QWidget* context);

  /// The notification id of a reminder id: the same in every run, from 1 to 1,073,741,823.
  static int notificationIdFor(const std::string& reminderId);
  /// {"reminderId", "reminder"} as compact JSON.
  static std::string encodePayload(const Reminder& reminder);
  /// The payload's embedded reminder, or none (logged when it cannot be read).
  static std::optional<Reminder> decodePayload(const std::optional<std::string>& payload);
  /// The payload's text "reminderId", or none; never logs.
  static std::optional<std::string> reminderIdOfPayload(const std::optional<std::string>& payload);

 signals:
  /// A clicked notification's reminder, delivered on a later turn of the event loop.
  void taps(const meridale::Reminder& reminder);

 private:
  void onTap(const NotificationResponse& response);
  static bool isShown(const QPointer<QWidget>& context);

  LocalNotifications& m_facility;
  std::function<qint64()> m_nowMs;
  std::shared_ptr<NotificationPrompts> m_prompts;
  bool m_initialised = false;
};

}  // namespace meridale
