#pragma once

#include <QObject>
#include <QWidget>
#include <memory>

#include "app/settings_boxes/settings_box.h"

namespace meridale {

/// Refreshes a widget whenever any key of the "settings" box changes, so a widget whose look
/// depends on the user's settings never shows stale ones. Changes within one event-loop turn
/// give one refresh.
///
/// The widget passes itself and the open box to the constructor and calls
/// initSettingsListener() at the end of its own constructor. A widget that also uses
/// WallClockStateMixin starts the wall clock first and disposes it first.
class SettingsBoxListenerMixin {
 public:
  SettingsBoxListenerMixin(QWidget* host, Box& settings);
  /// Stops listening; a refresh still queued is dropped.
  virtual ~SettingsBoxListenerMixin();

  SettingsBoxListenerMixin(const SettingsBoxListenerMixin&) = delete;
  SettingsBoxListenerMixin& operator=(const SettingsBoxListenerMixin&) = delete;

  /// The "settings" box, for the widget's own reads.
  const SettingsBox& settingsBox() const { return m_settingsBox; }

 protected:
  /// Called once after the changes of an event-loop turn; repaints the widget by default.
  virtual void onSettingsChanged();

  /// Starts listening to every key of the box.
  void initSettingsListener();

  /// Stops listening for good.
  void disposeSettingsListener();

 private:
  void scheduleRefresh();

  QWidget* m_host;
  SettingsBox m_settingsBox;
  std::unique_ptr<QObject> m_listener;  // receiver of the box's changes and the queued refresh
  bool m_refreshQueued = false;
};

}  // namespace meridale
