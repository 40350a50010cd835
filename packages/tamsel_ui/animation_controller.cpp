/*
 * Turns clock ticks into a value moving linearly between two ends. run() records the ends, length
 * and start time and takes a hold on the clock; onTick() derives the value from the time elapsed,
 * so late or missing ticks do not stretch a run. Status and value signals fire only on real
 * changes, and setRunning() is the one place where the hold is taken or given back.
 */
#include "packages/tamsel_ui/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace meridale {

namespace {
// The share of a normal run's duration kept under reduced motion.
constexpr double kReducedMotionFactor = 0.05;
}  // namespace

AnimationController::AnimationController(AnimationClock* clock, qint64 durationMs,
                                         AnimationBehavior behavior, QObject* parent)
    : QObject(parent), m_clock(clock), m_durationMs(durationMs), m_behavior(behavior) {
  connect(clock, &AnimationClock::ticked, this, &AnimationController::onTick);
}

// Gives back the hold of an unfinished run, which would otherwise keep the clock ticking.
AnimationController::~AnimationController() { setRunning(false); }

void AnimationController::forward(double from) { run(from < 0 ? m_value : from, 1.0); }

void AnimationController::reverse(double from) { run(from < 0 ? m_value : from, 0.0); }

void AnimationController::run(double from, double to) {
  setRunning(false);
  updateValue(from);
  m_from = from;
  m_to = to;
  // A partial run takes the matching share of the duration.
  double duration = m_durationMs * std::abs(to - from);
  // A 400 ms controller going from 0.25 to 1 gets 300 ms, or 15 ms when a normal run is shortened.
  if (m_behavior == AnimationBehavior::normal && m_clock && m_clock->reducedMotion())
    duration *= kReducedMotionFactor;
  m_runMs = std::llround(duration);
  updateStatus(to >= from ? Status::forward : Status::reverse);
  m_startMs = m_clock ? m_clock->nowMs() : 0;
  if (m_runMs <= 0) {
    // The value arrives at once; the completion waits for the next tick, so a run
    // that repeats on completion cannot recurse without end.
    updateValue(to);
    updateStatus(to >= 1.0 ? Status::completed : Status::dismissed);
  }
  setRunning(true);
}

void AnimationController::onTick(qint64 nowMs) {
  // The connection lasts as long as the controller, so ticks kept alive by other holders arrive
  // here between runs too.
  if (!m_running) return;
  const double t =
      m_runMs <= 0 ? 1.0 : std::clamp(double(nowMs - m_startMs) / double(m_runMs), 0.0, 1.0);
  updateValue(m_from + (m_to - m_from) * t);
  if (t < 1.0) return;
  // Ended before runCompleted goes out, so a slot that calls forward() starts a run that is not
  // stopped again here.
  setRunning(false);
  updateStatus(m_to >= 1.0 ? Status::completed : Status::dismissed);
  emit runCompleted();
}

void AnimationController::setValue(double value) {
  setRunning(false);
  updateValue(std::clamp(value, 0.0, 1.0));
  updateStatus(m_value >= 1.0 ? Status::completed : Status::dismissed);
}

void AnimationController::stop() { setRunning(false); }

void AnimationController::setRunning(bool running) {
  // Returning when nothing changes keeps acquire and release paired, with at most one hold per
  // controller.
  if (running == m_running) return;
  m_running = running;
  if (!m_clock) return;
  if (running)
    m_clock->acquire();
  else
    m_clock->release();
}

void AnimationController::updateValue(double value) {
  if (value == m_value) return;
  m_value = value;
  emit valueChanged(value);
}

void AnimationController::updateStatus(Status status) {
  if (status == m_status) return;
  m_status = status;
  emit statusChanged(status);
}

}  // namespace meridale
