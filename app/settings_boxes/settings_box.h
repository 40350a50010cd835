#pragma once

#include <QPointF>

#include "app/settings_boxes/typed_box.h"

namespace meridale {

/// The box "settings": the user's display and behaviour settings.
class SettingsBox : public TypedBox {
 public:
  static constexpr const char* kBoxName = "settings";

  static inline const BoxSetting<bool> kAlwaysOnTop{"always_on_top", false};
  static inline const BoxSetting<bool> kAlwaysShowScrollbars{"always_show_scrollbars", true};
  /// Reminders are delivered on all of the user's devices.
  static inline const BoxSetting<bool> kCloudNotifications{"cloud_notifications", true};
  /// Whether the user was asked to let Meridale start at login for its reminders.
  static inline const BoxSetting<bool> kStartAtLoginOffered{"start_at_login_offered", false};
  /// Zone name of the reference of the entity details offset tile.
  static inline const BoxSetting<QString> kDetailsReferenceTimezone{"details_reference_timezone",
                                                                    QString("UTC")};
  /// The language choice's code, "system" for following the system; absent follows the system.
  static inline const BoxSetting<QString> kLocalePreference{"locale_preference", std::nullopt};
  static inline const BoxSetting<bool> kResizableWindow{"resizable_window", false};
  /// Showing the window keeps its last position instead of placing it at the tray.
  static inline const BoxSetting<bool> kShouldPreserveWindowPosition{
      "should_preserve_window_position", true};
  /// Tray mode: the window drops down from the menu-bar icon.
  static inline const BoxSetting<bool> kShowInSystemTray{"show_in_system_tray", false};
  static inline const BoxSetting<bool> kShowSeconds{"show_seconds", false};
  static inline const BoxSetting<bool> kShowSolarEvents{"show_solar_events", true};
  /// Developer option: the scaffold shows the bar with the current location.
  static inline const BoxSetting<bool> kShowUrlBar{"show_url_bar", false};
  static inline const BoxSetting<bool> kShowZeroForNoDiff{"show_zero_for_no_diff", false};
  static inline const BoxSetting<bool> kSliderHapticFeedback{"slider_haptic_feedback", true};
  static inline const BoxSetting<bool> kSliderSoundEffects{"slider_sound_effects", true};
  /// Tick volume from 0 to 1.
  static inline const BoxSetting<double> kSliderSoundVolume{"slider_sound_volume", 0.5};
  /// Snapping steps per day of the sunlight slider: 24, 48, 96 or 288.
  static inline const BoxSetting<qint64> kSliderSteps{"slider_steps", 96};
  /// Screen edge of the tray icon: up 0, right 1, down 2, left 3.
  static inline const BoxSetting<qint64> kSystemTrayEdge{"system_tray_edge", std::nullopt};
  /// This device asked whether to move the app to the tray; it outlives a sign-out, so the
  /// question comes once per device.
  static inline const BoxSetting<bool> kSystemTrayAsked{"system_tray_asked", false};
  /// Clock of a tag group: "average" or "median".
  static inline const BoxSetting<QString> kTagClockMode{"tag_clock_mode", QString("average")};
  /// Last position of the tray window, in logical pixels; used only when both exist.
  static inline const BoxSetting<double> kTrayPositionX{"tray_position_x", std::nullopt};
  static inline const BoxSetting<double> kTrayPositionY{"tray_position_y", std::nullopt};
  static inline const BoxSetting<bool> kUse24HourFormat{"use_24_hour_format", false};
  /// Developer option: demonstration people on the home screen.
  static inline const BoxSetting<bool> kUseFakePeople{"use_fake_people", false};
  static inline const BoxSetting<bool> kUseNativeDigits{"use_native_digits", true};
  /// The user's own location follows the device time zone.
  static inline const BoxSetting<bool> kUseSystemTimezone{"use_system_timezone", false};
  /// From -4 (ultra compact) to 4 (ultra comfortable).
  static inline const BoxSetting<qint64> kVisualDensity{"visual_density", 0};
  /// Last window position and size, in logical pixels; the position is used only when both
  /// coordinates exist.
  static inline const BoxSetting<double> kWindowX{"window_x", std::nullopt};
  static inline const BoxSetting<double> kWindowY{"window_y", std::nullopt};
  static inline const BoxSetting<double> kWindowWidth{"window_width", 400.0};
  static inline const BoxSetting<double> kWindowHeight{"window_height", 760.0};
  /// Never stored by the program; only listened to, a change refreshes the home widgets.
  static inline const BoxSetting<bool> kAlwaysShowLocalizedWidgetClock{
      "always_show_localized_widget_clock", std::nullopt};

  using TypedBox::TypedBox;

  /// The saved window position, or nullopt unless both coordinates are stored.
  std::optional<QPointF> windowPosition() const;

  /// The saved tray window position, or nullopt unless both coordinates are stored.
  std::optional<QPointF> trayPosition() const;

  /// Deletes every key except those of the device: the window position and size and whether
  /// the tray question was asked, in one write. Throws BoxStoreError when the write fails.
  QCoro::Task<void> clearExceptWindowGeometry();
};

}  // namespace meridale
