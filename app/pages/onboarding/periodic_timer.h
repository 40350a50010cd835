#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace meridale {

class ScheduledTimer;
class TimerSource;

/// Runs a callback every period on a TimerSource until it is cancelled or destroyed. A tick
/// never waits for the previous one's work; the next tick is scheduled before the callback runs.
class PeriodicTimer {
 public:
  PeriodicTimer(TimerSource& timers, std::chrono::milliseconds period, std::function<void()> tick);
  ~PeriodicTimer();
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  void cancel();

 private:
  void schedule();

  TimerSource& m_timers;
  std::chrono::milliseconds m_period;
  std::function<void()> m_tick;
  std::shared_ptr<ScheduledTimer> m_next;
};

}  // namespace meridale
