#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "app/pages/settings/settings_page_services.h"

namespace meridale {

/// Asks the messaging service for the notification settings when made and again on every
/// return of the application to the foreground; answers that come after the owner is gone are
/// dropped.
class NotificationSettingsWatcher : public QObject {
  Q_OBJECT
 public:
  /// Lives with `owner`, which must stay alive while `services` is used.
  NotificationSettingsWatcher(const SettingsPageServices& services, QObject* owner);
  ~NotificationSettingsWatcher() override;

  /// None while the first answer has not arrived (or no service answers).
  const std::optional<MessagingNotificationSettings>& settings() const { return m_settings; }
  /// Asks again.
  void refresh();

 signals:
  void changed();

 private:
  QCoro::Task<> ask();

  const SettingsPageServices& m_services;
  // Kept here: the owner's copy of the services goes before its children do.
  std::shared_ptr<AppLifecycle> m_lifecycle;
  std::optional<MessagingNotificationSettings> m_settings;
  int m_lifecycleObserver = 0;
};

/// Whether a tap on a notification row asks for the permission (not determined, provisional or
/// no answer) rather than opening the app's settings page (denied, authorized, denied for good).
bool tapRequestsPermission(const std::optional<MessagingNotificationSettings>& settings);

/// The tap on a notification row: asks for the permission or opens the app's settings page,
/// as tapRequestsPermission says, over `context`.
QCoro::Task<> actOnNotificationTap(QPointer<QWidget> context,
                                   std::optional<MessagingNotificationSettings> settings,
                                   const SettingsPageServices& services);

}  // namespace meridale
