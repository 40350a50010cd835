#pragma once

#include "platform/notifications/local_notifications.h"

namespace meridale::test {

// Notifications that only answer whether the app may notify, as the test or peer sets it.
class PermissionOnlyNotifications : public LocalNotifications {
 public:
  QCoro::Task<> initialize(TapCallback) override { co_return; }
  QCoro::Task<> scheduleAt(int, qint64, NotificationContent) override { co_return; }
  QCoro::Task<> show(int, NotificationContent) override { co_return; }
  QCoro::Task<> cancel(int) override { co_return; }
  QCoro::Task<std::vector<PendingNotificationRequest>> pendingRequests() override { co_return {}; }
  QCoro::Task<std::optional<NotificationLaunchDetails>> launchDetails() override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<bool>> areEnabled() override {
    co_return answer == NotificationPermission::allowed;
  }
  // Turns notAsked into allowed, and only while `server` is true. An answer of turnedOff stays
  // refused, and notAsked without a server remains notAsked.
  QCoro::Task<bool> requestPermission() override {
    if (server && answer == NotificationPermission::notAsked)
      answer = NotificationPermission::allowed;
    co_return answer == NotificationPermission::allowed;
  }
  NotificationPermission permission() override { return answer; }
  void setPermission(NotificationPermission p) override { answer = p; }
  QCoro::Task<bool> hasNotificationServer() override { co_return server; }

  NotificationPermission answer = NotificationPermission::notAsked;
  bool server = true;
};

}  // namespace meridale::test
