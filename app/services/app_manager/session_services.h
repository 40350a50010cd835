#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <string>

namespace meridale {

class SettingsBox;

/// What leaving a session needs of the notifications service.
class NotificationsReset {
 public:
  virtual ~NotificationsReset() = default;
  /// Releases the push tokens registered for `uid` (or the device's when none) and deletes
  /// the device token.
  virtual QCoro::Task<> reset(std::optional<std::string> uid) = 0;
};

/// What leaving a session needs of the reminders service.
class RemindersReset {
 public:
  virtual ~RemindersReset() = default;
  /// Cancels the local reminder notifications and empties the reminder list.
  virtual QCoro::Task<> clear() = 0;
};

/// What leaving a session asks of the services around the store. Start-up fills it; the
/// services are looked up in the locator at each call. An empty member, or a lookup that gives
/// null, is a service that is absent, and its step is skipped.
struct SessionServices {
  std::function<NotificationsReset*()> notifications;
  std::function<RemindersReset*()> reminders;
  /// Leaves tray mode.
  std::function<QCoro::Task<>()> restoreRegularWindowMode;
  /// Drops the pictures kept in memory, with the addresses they came from.
  std::function<void()> clearPictures;
  /// Refreshes the home widgets with nothing signed in.
  std::function<QCoro::Task<>()> clearHomeWidgets;
  /// The open "settings" box, or null.
  std::function<SettingsBox*()> settingsBox;
  /// Runs service initialisation again; it registers and initialises a fresh store.
  std::function<QCoro::Task<>()> reinitialize;
  /// Shows "/welcome" in the window's router.
  std::function<void()> showWelcome;
};

}  // namespace meridale
