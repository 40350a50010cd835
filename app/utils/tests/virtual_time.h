/*
 * Stands in for system time, timers, frames and lifecycle events so that clock tests run without
 * waiting. One shared State holds the current moment and the registered callbacks; the objects
 * handed out by environment() hold that State, while the test changes it through VirtualTime.
 * advanceBy() goes from deadline to deadline, and at each one fires the timer and then flushes the
 * frames; jumpTo() just changes the time.
 */
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "app/utils/wall_clock_environment.h"

namespace meridale::test {

/// A wall-clock environment on virtual time: the test moves the clock, timers fire in deadline
/// order, frames run when the test (or advance) flushes them, and it counts every wake-up.
class VirtualTime {
 public:
  struct Counts {
    int timerWakes = 0;
    int frameWakes = 0;
  };

  explicit VirtualTime(qint64 startMs, int utcOffsetSeconds = 0)
      : m_state(std::make_shared<State>()) {
    m_state->nowMs = startMs;
    m_state->offset = [utcOffsetSeconds](qint64) { return utcOffsetSeconds; };
  }

  WallClockEnvironment environment() const {
    WallClockEnvironment e;
    // Captured by value, so an environment stays usable after this VirtualTime is gone.
    auto state = m_state;
    e.nowMsSinceEpoch = [state] { return state->nowMs; };
    // Looks the provider up at each call, so setOffsetProvider() also reaches environments already
    // handed out.
    e.utcOffsetSecondsAt = [state](qint64 ms) { return state->offset(ms); };
    e.makeTimer = [state] { return std::make_unique<Timer>(state); };
    e.frames = std::make_shared<Frames>(state);
    e.lifecycle = std::make_shared<Lifecycle>(state);
    return e;
  }

  qint64 nowMs() const { return m_state->nowMs; }
  void setOffsetProvider(std::function<int(qint64)> offset) { m_state->offset = std::move(offset); }
  const Counts& counts() const { return m_state->counts; }
  void resetCounts() { m_state->counts = {}; }

  /// Moves the clock to a moment without firing anything (a clock jump or a slow timer).
  void jumpTo(qint64 ms) { m_state->nowMs = ms; }

  /// Moves the clock forward by ms, firing each timer at its deadline and flushing the frames
  /// right after each timer.
  void advanceBy(qint64 ms) {
    const qint64 end = m_state->nowMs + ms;
    // Searched anew after each firing, so a timer re-armed by its callback fires again within the
    // same advance: with one-second arming, 3000 ms gives three wakes.
    while (auto next = nextDeadline(end)) {
      m_state->nowMs = next->first;
      fire(next->second);
      flushFrames();
    }
    m_state->nowMs = end;
  }

  /// Runs the callbacks registered for the next frame (not those they register).
  void flushFrames() {
    // The map is emptied first, so a callback that registers for the next frame lands in the new
    // map; otherwise a clock that follows frames would keep this loop going.
    auto due = std::exchange(m_state->frames, {});
    for (auto& [id, callback] : due) {
      ++m_state->counts.frameWakes;
      callback();
    }
  }

  int pendingFrames() const { return int(m_state->frames.size()); }
  int pendingTimers() const {
    return int(std::count_if(m_state->timers.begin(), m_state->timers.end(),
                             [](const auto& t) { return t.second.armed; }));
  }
  int observers() const { return int(m_state->observers.size()); }

  /// Tells every lifecycle observer about a new state.
  void setLifecycle(AppLifecycleState s) {
    // Iterates over a copy, since an observer may add or remove entries. The contains check skips
    // one removed earlier in the round.
    const auto observers = m_state->observers;
    for (const auto& [id, observer] : observers)
      if (m_state->observers.contains(id)) observer(s);
  }

 private:
  struct TimerSlot {
    bool armed = false;
    qint64 deadline = 0;
    std::function<void()> onFire;
  };
  struct State {
    qint64 nowMs = 0;
    std::function<int(qint64)> offset;
    Counts counts;
    // Shared by timers, frames and observers; ids begin at 1.
    int lastId = 0;
    std::map<int, TimerSlot> timers;
    std::map<int, std::function<void()>> frames;
    std::map<int, std::function<void(AppLifecycleState)>> observers;
  };

  class Timer final : public WallClockTimer {
   public:
    explicit Timer(std::shared_ptr<State> state) : m_state(state), m_id(++state->lastId) {
      state->timers[m_id];
    }
    ~Timer() override { m_state->timers.erase(m_id); }
    void arm(std::chrono::milliseconds delay, std::function<void()> onFire) override {
      m_state->timers[m_id] = {true, m_state->nowMs + delay.count(), std::move(onFire)};
    }
    // The slot stays, empty and unarmed, because isPending() and fire() look it up with at().
    void cancel() override { m_state->timers[m_id] = {}; }
    bool isPending() const override { return m_state->timers.at(m_id).armed; }

   private:
    std::shared_ptr<State> m_state;
    int m_id;
  };

  class Frames final : public FrameScheduler {
   public:
    explicit Frames(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    int scheduleFrameCallback(std::function<void()> callback) override {
      m_state->frames.emplace(++m_state->lastId, std::move(callback));
      return m_state->lastId;
    }
    void cancelFrameCallback(int id) override { m_state->frames.erase(id); }

   private:
    std::shared_ptr<State> m_state;
  };

  class Lifecycle final : public AppLifecycle {
   public:
    explicit Lifecycle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    int addObserver(std::function<void(AppLifecycleState)> observer) override {
      m_state->observers.emplace(++m_state->lastId, std::move(observer));
      return m_state->lastId;
    }
    void removeObserver(int id) override { m_state->observers.erase(id); }

   private:
    std::shared_ptr<State> m_state;
  };

  std::optional<std::pair<qint64, int>> nextDeadline(qint64 end) const {
    std::optional<std::pair<qint64, int>> next;
    // Walks ids in rising order and replaces only on a strictly earlier deadline, so on a tie the
    // timer made first fires first.
    for (const auto& [id, slot] : m_state->timers)
      if (slot.armed && slot.deadline <= end && (!next || slot.deadline < next->first))
        next = std::pair{slot.deadline, id};
    return next;
  }

  void fire(int id) {
    auto& slot = m_state->timers.at(id);
    // Callback and armed flag are cleared before the call, so onFire can arm the timer again or
    // destroy it; slot must not be used after the call.
    auto onFire = std::exchange(slot.onFire, nullptr);
    slot.armed = false;
    ++m_state->counts.timerWakes;
    onFire();
  }

  std::shared_ptr<State> m_state;
};

}  // namespace meridale::test
