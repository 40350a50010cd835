#pragma once

#include <QDateTime>
#include <QWidget>
#include <memory>

#include "app/utils/wall_clock.h"

namespace meridale {

/// Ties a widget to one shared wall clock, so that it is refreshed exactly when the time it
/// shows changes. While the widget is hidden (its page covered, its window minimised) it
/// follows no clock and keeps its last time; shown again, it takes the clock's current value.
///
/// The widget passes itself to the constructor and calls initWallClock() at the end of its
/// own constructor (the overridable getters are not reachable before that).
class WallClockStateMixin {
 public:
  explicit WallClockStateMixin(QWidget* host);
  /// Detaches from the clock.
  virtual ~WallClockStateMixin();

  WallClockStateMixin(const WallClockStateMixin&) = delete;
  WallClockStateMixin& operator=(const WallClockStateMixin&) = delete;

  /// The time the widget shows.
  const QDateTime& currentTime() const { return m_currentTime; }

 protected:
  /// The mode to follow; read at every synchronisation. Minute by default.
  virtual WallClockMode wallClockMode() const { return WallClockMode::minute; }

  /// Whether to follow a clock at all; read at every synchronisation. True by default.
  virtual bool wallClockEnabled() const { return true; }

  /// Called after currentTime() changed; repaints the widget by default.
  virtual void wallClockChanged();

  /// Sets the current time to the clock's and starts following it.
  void initWallClock();

  /// For widgets whose mode or enabled flag changed: re-attaches as needed and calls
  /// wallClockChanged() when the shown time differs, unless the widget is disposed.
  void refreshWallClock();

  /// Detaches for good; later ticks and refreshes change nothing.
  void disposeWallClock();

 private:
  class VisibilityWatcher;

  void setMuted(bool muted);
  void sync();
  void detach();
  void onTick();

  QWidget* m_host;
  QDateTime m_currentTime;
  WallClock* m_clock = nullptr;
  WallClock::ListenerId m_listener = 0;
  bool m_muted = false;
  bool m_mounted = false;
  std::unique_ptr<QObject> m_visibilityWatcher;
};

}  // namespace meridale
