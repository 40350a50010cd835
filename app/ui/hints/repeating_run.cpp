/*
 * Chains controller runs by starting a new one from each completion signal, carrying the frame's
 * lateness into the new start value.
 */
#include "app/ui/hints/repeating_run.h"

#include <algorithm>

namespace meridale {

RepeatingRun::RepeatingRun(AnimationController& controller, AnimationClock* clock, Mode mode)
    : m_controller(controller), m_clock(clock), m_mode(mode) {
  connect(&m_controller, &AnimationController::runCompleted, this, [this] { onRunCompleted(); });
}

void RepeatingRun::start() {
  m_running = true;
  m_runEndMs = (m_clock ? m_clock->nowMs() : 0) + m_controller.durationMs();
  m_controller.forward(0.0);
}

void RepeatingRun::stop() {
  // Cleared before the reset, so a completion reported during it would not start another run.
  m_running = false;
  m_controller.reset();
}

void RepeatingRun::onRunCompleted() {
  if (!m_running) return;
  const qint64 duration = m_controller.durationMs();
  const qint64 now = m_clock ? m_clock->nowMs() : m_runEndMs;
  // Without a clock the lateness is 0; lateness beyond one run counts as one run.
  const qint64 lateMs = std::clamp<qint64>(now - m_runEndMs, 0, duration);
  const double along = duration > 0 ? double(lateMs) / double(duration) : 0.0;
  // Counts from the due time, not the frame: a 650 ms run due at 650 but seen at 660 is 10 late,
  // and the next is due at 1300.
  m_runEndMs = now - lateMs + duration;
  const bool reachedEnd = m_controller.status() == AnimationController::Status::completed;
  if (m_mode == Mode::forthAndBack && reachedEnd)
    m_controller.reverse(1.0 - along);
  else
    m_controller.forward(along);
}

}  // namespace meridale
