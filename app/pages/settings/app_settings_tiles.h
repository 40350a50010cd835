#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "app/pages/settings/settings_page_services.h"

class QLabel;
class QSlider;

namespace meridale {

class Box;
class NotificationSettingsWatcher;
class SettingsNavTile;

/// The PERMISSIONS row: the bell, "Notifications" and a switch that is on when notifications
/// are authorized. A tap asks for the permission or opens the app's settings page, as the
/// status says.
SettingsNavTile* notificationsTile(const QWidget* context, NotificationSettingsWatcher& watcher,
                                   const SettingsPageServices& services);
/// Sets the switch of a row made by notificationsTile to the watcher's current status.
void showNotificationStatus(SettingsNavTile* tile, const NotificationSettingsWatcher& watcher);

/// The check row of "cloud_notifications": reminders also reach the user's other devices.
SettingsNavTile* cloudNotificationsTile(const QWidget* context, Box& settings);

/// The volume of the slider tick: the title with the volume in per cent over a slider of 20
/// steps. Dragging gives haptic feedback at every step; the volume is stored when the drag
/// ends, or at once for a key, a focused wheel or a click on the track, and one tick plays at it.
/// Disabled while sound effects are off; follows the two keys of the box.
class SliderSoundVolumeTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDivisions = 20;

  /// `settings` is the open box "settings"; `playTick` may be empty.
  SliderSoundVolumeTile(Box& settings, std::function<void(double)> playTick,
                        QWidget* parent = nullptr);

  QSlider* slider() const { return m_slider; }
  QLabel* percentLabel() const { return m_percent; }
  /// The value shown: the dragged one during a drag, else the stored one.
  double value() const;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  QCoro::Task<> store(double volume);

  Box& m_settings;
  std::function<void(double)> m_playTick;
  std::optional<double> m_dragged;
  QLabel* m_title;
  QLabel* m_percent;
  QSlider* m_slider;
};

}  // namespace meridale
