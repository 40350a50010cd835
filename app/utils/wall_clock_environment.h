#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

#include "packages/tamsel/wall_clock_timer.h"

namespace meridale {

/// Runs callbacks at the next display frame.
class FrameScheduler {
 public:
  virtual ~FrameScheduler() = default;
  /// Registers a callback for the next frame and returns its identifier (never 0).
  virtual int scheduleFrameCallback(std::function<void()> callback) = 0;
  /// Drops a registered callback that has not run; unknown identifiers are ignored.
  virtual void cancelFrameCallback(int id) = 0;
};

/// Where the application is in its lifecycle.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

/// Tells observers about the application's lifecycle changes.
class AppLifecycle {
 public:
  virtual ~AppLifecycle() = default;
  /// Registers an observer and returns its identifier (never 0).
  virtual int addObserver(std::function<void(AppLifecycleState)> observer) = 0;
  /// Unregisters an observer; unknown identifiers are ignored.
  virtual void removeObserver(int id) = 0;
};

/// Everything the wall clocks take from outside: the clock source, the device zone's offset,
/// timers, frames and the lifecycle. Tests replace it to run the clocks on virtual time.
struct WallClockEnvironment {
  /// The current instant in ms since the epoch.
  std::function<qint64()> nowMsSinceEpoch;
  /// The device zone's UTC offset in seconds at an instant given in ms since the epoch.
  std::function<int(qint64)> utcOffsetSecondsAt;
  /// Makes the boundary timer of a clock (one per clock, reused for every boundary).
  std::function<std::unique_ptr<WallClockTimer>()> makeTimer;
  /// Publishing waits for the next frame; the millisecond clock ticks on every frame.
  std::shared_ptr<FrameScheduler> frames;
  /// Hidden, paused and detached stop the armed clocks; resumed restarts them.
  std::shared_ptr<AppLifecycle> lifecycle;

  /// The current local date-time: the instant at the device zone's offset.
  QDateTime now() const;

  /// The real thing: the system clock and zone, boundary timers on the real-time clock (so
  /// they follow suspend and clock changes; precise Qt timers where Linux gives none), a 16 ms
  /// frame timer and the QGuiApplication's state changes.
  static WallClockEnvironment qtDefault();
};

}  // namespace meridale
