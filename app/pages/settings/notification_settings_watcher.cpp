/*
 * Keeps the latest notification settings and decides what a tap on a notification row does.
 * Construction and each resumed state start a detached request, whose answer replaces m_settings
 * and emits changed(). The two free functions work on a settings value handed to them and hold no
 * state.
 */
#include "app/pages/settings/notification_settings_watcher.h"

#include <QWidget>

#include "app/utils/wall_clock_environment.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

NotificationSettingsWatcher::NotificationSettingsWatcher(const SettingsPageServices& services,
                                                         QObject* owner)
    : QObject(owner), m_services(services), m_lifecycle(services.lifecycle) {
  if (m_lifecycle) {
    m_lifecycleObserver = m_lifecycle->addObserver(
        [self = QPointer<NotificationSettingsWatcher>(this)](AppLifecycleState state) {
          if (self && state == AppLifecycleState::resumed) self->refresh();
        });
  }
  refresh();
}

NotificationSettingsWatcher::~NotificationSettingsWatcher() {
  // Zero means that no observer was added, which is also the case without a lifecycle.
  if (m_lifecycleObserver) m_lifecycle->removeObserver(m_lifecycleObserver);
}

void NotificationSettingsWatcher::refresh() { startDetached(ask()); }

QCoro::Task<> NotificationSettingsWatcher::ask() {
  if (!m_services.notificationSettings) co_return;
  const QPointer<NotificationSettingsWatcher> self(this);
  auto request = m_services.notificationSettings();
  const MessagingNotificationSettings answer = co_await std::move(request);
  // The watcher may be destroyed during the wait, so no member is touched before this check.
  if (!self) co_return;
  m_settings = answer;
  emit changed();
}

bool tapRequestsPermission(const std::optional<MessagingNotificationSettings>& settings) {
  if (!settings) return true;
  // Comes before the status: notDetermined together with permanentlyDenied gives false, so the tap
  // opens the app settings.
  if (settings->permanentlyDenied) return false;
  return settings->authorizationStatus == AuthorizationStatus::notDetermined ||
         settings->authorizationStatus == AuthorizationStatus::provisional;
}

// Context and settings are taken by value, so the coroutine holds its own copies. When the needed
// callback is not set, the tap does nothing.
QCoro::Task<> actOnNotificationTap(QPointer<QWidget> context,
                                   std::optional<MessagingNotificationSettings> settings,
                                   const SettingsPageServices& services) {
  if (!context) co_return;
  if (tapRequestsPermission(settings)) {
    if (!services.requestPermission) co_return;
    auto request = services.requestPermission(context);
    co_await std::move(request);
  } else {
    if (!services.openAppSettings) co_return;
    auto open = services.openAppSettings(context);
    co_await std::move(open);
  }
}

}  // namespace meridale
