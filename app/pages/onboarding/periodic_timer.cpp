#include "app/pages/onboarding/periodic_timer.h"

#include "packages/tamsel/timer_source.h"

namespace meridale {

PeriodicTimer::PeriodicTimer(TimerSource& timers, std::chrono::milliseconds period,
                             std::function<void()> tick)
    : m_timers(timers), m_period(period), m_tick(std::move(tick)) {
  schedule();
}

PeriodicTimer::~PeriodicTimer() { cancel(); }

void PeriodicTimer::cancel() {
  if (m_next) m_next->cancel();
  m_next.reset();
}

void PeriodicTimer::schedule() {
  m_next = m_timers.start(m_period, [this] {
    schedule();
    // The callback may destroy this timer; it touches nothing of it afterwards.
    std::function<void()> tick = m_tick;
    tick();
  });
}

}  // namespace meridale
