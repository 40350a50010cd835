#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "app/utils/wall_clock_environment.h"
#include "app/utils/wall_clock_mode.h"

namespace meridale {

/// A shared ticker of the local time truncated to its mode. It runs only while it has
/// listeners: between boundaries it sleeps on one precise one-shot timer (the millisecond
/// clock follows the frames instead), it tells listeners only when its value changes, and it
/// stops while the application is hidden, paused or detached. User-interface thread only.
class WallClock {
 public:
  using ListenerId = quint64;

  /// The one clock of the mode, created on first request and kept for the process's life.
  static WallClock& of(WallClockMode mode);

  /// The current local time truncated to the mode; arms nothing.
  static QDateTime nowAt(WallClockMode mode);

  /// Replaces the clock source, timers, frames and lifecycle of every clock. Throws
  /// BadStateError while any clock has listeners.
  static void setEnvironment(WallClockEnvironment environment);

  /// What the clocks run on; the Qt default until setEnvironment replaces it.
  static const WallClockEnvironment& environment();

  WallClock(const WallClock&) = delete;
  WallClock& operator=(const WallClock&) = delete;

  /// Registers a listener, called without arguments each time the value changes; the first
  /// listener arms the clock. Returns the identifier that removeListener takes.
  ListenerId addListener(std::function<void()> listener);

  /// Unregisters a listener; the last one leaving disarms the clock. Unknown ids are ignored.
  void removeListener(ListenerId id);

  WallClockMode mode() const { return m_mode; }

  /// The current local time truncated to the mode, as last published.
  QDateTime value() const { return m_value; }

  /// Whether a boundary timer is pending, or for the millisecond clock, whether it follows
  /// the frames.
  bool isScheduled() const;

  /// "WallClock(<mode name>, value: <value>, scheduled: <true|false>)".
  QString toString() const;

 private:
  explicit WallClock(WallClockMode mode);

  void arm();
  void disarm();
  void schedule();
  void unschedule();
  void onBoundary();
  void onFrame();
  void publishOnNextFrame();
  void publish(const QDateTime& value);
  void handleLifecycleState(AppLifecycleState state);
  void forgetEnvironment();

  const WallClockMode m_mode;
  QDateTime m_value;
  std::unique_ptr<WallClockTimer> m_boundaryTimer;
  // The millisecond clock's frame ticker: made on first use, muted while stopped.
  bool m_hasFrameTicker = false;
  bool m_frameTickerRunning = false;
  int m_frameTickerCallback = 0;
  int m_pendingFrameCallback = 0;
  bool m_armed = false;
  int m_lifecycleObserver = 0;
  ListenerId m_lastListenerId = 0;
  std::map<ListenerId, std::function<void()>> m_listeners;
};

}  // namespace meridale
