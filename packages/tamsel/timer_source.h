#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "meridale_export.h"

namespace meridale {

/// A scheduled callback; cancelling it, or dropping the last handle, keeps it from running.
class ScheduledTimer {
 public:
  virtual ~ScheduledTimer() = default;
  virtual void cancel() = 0;
};

/// Where time-outs get their clock: Qt timers in the app, virtual time in tests, so a test of
/// a 10 s wait runs at once.
class MERIDALE_EXPORT TimerSource {
 public:
  virtual ~TimerSource() = default;

  /// Runs `callback` once, on this thread, after `delay`, unless the handle is cancelled or
  /// dropped first.
  virtual std::shared_ptr<ScheduledTimer> start(std::chrono::milliseconds delay,
                                                std::function<void()> callback) = 0;

  /// The process-wide source over Qt's precise single-shot timers.
  static TimerSource& qt();
};

/// Virtual time for tests: nothing fires until `advance` moves the clock past it.
class MERIDALE_EXPORT VirtualTimerSource : public TimerSource {
 public:
  ~VirtualTimerSource() override { *m_alive = false; }

  std::shared_ptr<ScheduledTimer> start(std::chrono::milliseconds delay,
                                        std::function<void()> callback) override;

  /// Moves the clock by `step`, running each due callback in time order with the clock set to
  /// its due time; callbacks scheduled meanwhile run too when they fall inside the step.
  void advance(std::chrono::milliseconds step);
  std::chrono::milliseconds now() const { return m_now; }
  /// Callbacks still waiting to run.
  int pendingCount() const { return static_cast<int>(m_due.size()); }

 private:
  struct Entry;
  friend struct Entry;
  std::chrono::milliseconds m_now{0};
  std::uint64_t m_nextId = 0;
  // Keyed by due time, then by order of scheduling.
  std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, std::function<void()>> m_due;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace meridale
