#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace meridale {

/// A one-shot timer that sleeps until a moment of the wall clock.
class WallClockTimer {
 public:
  virtual ~WallClockTimer() = default;
  /// Calls onFire once after the delay, replacing whatever was armed before. The real timer
  /// also calls it early when the system clock is set, so the caller recomputes the delay.
  virtual void arm(std::chrono::milliseconds delay, std::function<void()> onFire) = 0;
  /// Drops the armed call, if any.
  virtual void cancel() = 0;
  /// True while a call is armed and has not fired.
  virtual bool isPending() const = 0;
};

/// A timer on the real-time clock (it follows suspend and clock changes), or a precise Qt
/// timer where Linux gives none. Fires on the calling thread's event loop.
std::unique_ptr<WallClockTimer> makeRealTimeTimer();

}  // namespace meridale
