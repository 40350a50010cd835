#pragma once

#include <QCoro/QCoroTask>
#include <optional>

class QWidget;

namespace meridale {

class LocalNotifications;

/// What the notification services ask the user on the way to the permission; the sheets of
/// the user interface in the app, a fake in tests. Each completes when its sheet closes.
class NotificationPrompts {
 public:
  virtual ~NotificationPrompts() = default;
  /// Explains why the app wants to notify: true after yes, false after no, none when dismissed.
  virtual QCoro::Task<std::optional<bool>> explain(QWidget* context) = 0;
  /// Once notifications are allowed: asks, once, whether the app may start at login.
  virtual QCoro::Task<> offerStartAtLogin(QWidget* context) = 0;
  /// The system refused for good: says so and offers the app's own notification settings.
  virtual QCoro::Task<> showBlocked(QWidget* context, LocalNotifications& facility) = 0;
};

}  // namespace meridale
