#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

#include "platform/notifications/local_notifications.h"
#include "platform/permissions/permission_service.h"

namespace meridale {

/// The app's own notification settings, in place of a system page the desktop lacks: an allow
/// switch over the device's answer and a note that the desktop may still silence the app.
class NotificationSettingsDialog : public QWidget {
  Q_OBJECT
 public:
  NotificationSettingsDialog(QWidget* context, LocalNotifications& facility);

  /// Opens the dialog over `context`'s window; completes when it closes, after offering to
  /// start at login when notifications were allowed in it.
  static QCoro::Task<> show(QWidget* context, LocalNotifications& facility);

 private:
  std::shared_ptr<bool> m_allowedHere = std::make_shared<bool>(false);
};

/// The notification permission as the shell's permission sheets see it; opening the settings
/// opens NotificationSettingsDialog over the active window.
class NotificationPermissionService : public PermissionService {
 public:
  explicit NotificationPermissionService(LocalNotifications& facility) : m_facility(facility) {}
  QCoro::Task<PermissionStatus> status() override;
  QCoro::Task<PermissionStatus> request() override;
  QCoro::Task<bool> openAppSettings() override;

 private:
  LocalNotifications& m_facility;
};

}  // namespace meridale
