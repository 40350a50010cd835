#pragma once

#include <QDBusConnection>
#include <QPointer>
#include <functional>
#include <memory>

#include "packages/tamsel/wall_clock_timer.h"
#include "platform/notifications/local_notifications.h"

namespace meridale {

class NotificationStore;

/// Local notifications on the Linux desktop: requests wait in the shared store, the resident
/// notifier shows each at its moment through org.freedesktop.Notifications and routes clicks
/// to the tap callback. Without a notification server it asks the window for an in-app notice.
class FreedesktopNotifier : public LocalNotifications {
  Q_OBJECT
 public:
  struct Options {
    /// The store file; the app's data folder by default.
    QString databasePath;
    /// The session bus by default.
    std::optional<QDBusConnection> bus;
    /// Only the resident notifier (the user-interface thread's) delivers, listens for clicks
    /// and keeps the timer; the others write the store and wake it.
    bool resident = true;
    std::function<qint64()> nowMs;
    std::function<std::unique_ptr<WallClockTimer>()> makeTimer;
  };

  FreedesktopNotifier();
  explicit FreedesktopNotifier(Options options);
  ~FreedesktopNotifier() override;

  QCoro::Task<> initialize(TapCallback onTap) override;
  QCoro::Task<> scheduleAt(int id, qint64 atMs, NotificationContent content) override;
  QCoro::Task<> show(int id, NotificationContent content) override;
  QCoro::Task<> cancel(int id) override;
  QCoro::Task<std::vector<PendingNotificationRequest>> pendingRequests() override;
  QCoro::Task<std::optional<NotificationLaunchDetails>> launchDetails() override;
  QCoro::Task<std::optional<bool>> areEnabled() override;
  QCoro::Task<bool> requestPermission() override;
  NotificationPermission permission() override;
  void setPermission(NotificationPermission permission) override;
  QCoro::Task<bool> hasNotificationServer() override;

  /// The app name and icon every notification carries.
  static constexpr const char* kAppName = "Meridale";
  static constexpr const char* kAppIcon = "meridale";

 private slots:
  void onActionInvoked(uint serverId, const QString& action);
  void onNotificationClosed(uint serverId, uint reason);

 private:
  NotificationStore& store();
  /// Shows what is due and sleeps until the next moment.
  QCoro::Task<> deliverDue();
  void rearm();
  /// Tells the other notifiers of this file that the store changed.
  void announceChange();
  QCoro::Task<> deliver(int id, NotificationContent content);

  Options m_options;
  QString m_databasePath;
  std::unique_ptr<NotificationStore> m_store;
  std::unique_ptr<WallClockTimer> m_timer;
  TapCallback m_onTap;
  bool m_listening = false;
  bool m_delivering = false;
  bool m_deliverAgain = false;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace meridale
