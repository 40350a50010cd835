#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "app/pages/settings/reminders/reminders_page_services.h"
#include "app/services/crash_reporting/package_info.h"
#include "platform/messaging/messaging_service.h"

namespace meridale {

class AppLifecycle;
class AppManager;
class AuthService;
class Box;

/// What the settings hub, the app settings and the developer page take from the running
/// application. Every hook may be empty: the page then leaves that action out.
struct SettingsPageServices {
  QPointer<AppManager> appManager;
  /// The authentication service; the account page needs it.
  AuthService* auth = nullptr;
  /// The messaging service's notification settings.
  std::function<QCoro::Task<MessagingNotificationSettings>()> notificationSettings;
  /// Explains, asks for the permission and registers the device (over `context`).
  std::function<QCoro::Task<>(QWidget* context)> requestPermission;
  /// The system's settings page of the app; this desktop's stand-in is the app's own
  /// notification settings dialog.
  std::function<QCoro::Task<>(QWidget* context)> openAppSettings;
  /// Returns to the foreground are told here; null: the views ask only when created.
  std::shared_ptr<AppLifecycle> lifecycle;

  /// The start at login of the reminders: whether it is on and turning it on or off (false
  /// when the entry could not be changed). Null leaves the switch out.
  std::function<bool()> startsAtLogin;
  std::function<bool(bool on)> setStartsAtLogin;

  std::function<QCoro::Task<>(bool enable)> toggleSystemTrayMode;
  std::function<void(bool onTop)> setAlwaysOnTop;
  std::function<void(bool resizable)> setResizable;
  /// One slider tick at a volume from 0 to 1.
  std::function<void(double volume)> playTick;

  /// The package's version and build number; asked once per version footer.
  std::function<QCoro::Task<PackageInfo>()> packageInfo;
  /// "Report an issue" opens a new mail to it; empty leaves the mail out.
  QString supportEmail;

  /// The deletion step of "Reset App": deletes the signed-in user's data and authentication
  /// user, if any.
  std::function<QCoro::Task<>()> deleteSignedInUser;
  /// The delete button's deletion: the user's data, the account, then the sign-out; throws
  /// AuthError "requires-recent-login" when the user must sign in again first.
  std::function<QCoro::Task<>(QWidget* context)> deleteAccount;
  /// Signs out of the sign-in providers and the authentication service.
  std::function<QCoro::Task<>()> signOutOfProviders;

  /// This device's record ({"os", "id", "name", …}) for the time-zone report.
  std::function<QCoro::Task<nlohmann::ordered_json>()> deviceInfo;
  /// The e-mail of the signed-in authentication user; none when signed out or without one.
  std::function<std::optional<std::string>()> signedInEmail;
  /// The reminders page's services over the open "settings" box; empty gives it none.
  std::function<RemindersPageServices(Box& settings)> reminders;

  /// The floating theme bubble of the theme facility; both empty where it has none.
  std::function<bool()> themeBubbleShown;
  std::function<void(bool)> setThemeBubbleShown;
};

}  // namespace meridale
