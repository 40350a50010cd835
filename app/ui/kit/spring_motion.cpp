/*
 * Drives a number along a spring curve, one step per clock tick. animateTo() builds the spring and
 * holds the clock while it runs; onTick() samples it and finishes the run; stop() drops the spring
 * and releases the clock. An engaged m_spring marks both a run in progress and a clock held.
 */
#include "app/ui/kit/spring_motion.h"

namespace meridale {

SpringMotion::SpringMotion(AnimationClock* clock, double initial, double settlingMs,
                           QObject* parent)
    : QObject(parent),
      m_clock(clock),
      m_settlingMs(settlingMs),
      m_value(initial),
      m_target(initial) {
  connect(clock, &AnimationClock::ticked, this, &SpringMotion::onTick);
}

SpringMotion::~SpringMotion() { stop(); }

void SpringMotion::animateTo(double target) {
  double velocity = 0.0;
  if (m_spring) {
    const double elapsed = double(m_clock->nowMs() - m_startMs);
    velocity = m_spring->velocity(elapsed);
  } else if (m_clock) {
    // Acquired only when starting from rest: a retargeted run already holds the clock, and stop()
    // releases it once.
    m_clock->acquire();
  }
  m_target = target;
  m_spring.emplace(m_value, target, m_settlingMs, velocity);
  m_startMs = m_clock ? m_clock->nowMs() : 0;
}

void SpringMotion::stop() {
  if (!m_spring) return;
  m_spring.reset();
  if (m_clock) m_clock->release();
}

void SpringMotion::onTick(qint64 nowMs) {
  if (!m_spring) return;
  const double elapsed = double(nowMs - m_startMs);
  if (m_spring->isDone(elapsed, kTolerance)) {
    // Stopping first lets a settled() listener see isAnimating() false and start a new run that is
    // not cancelled here. The value then lands exactly on the target, not merely within tolerance.
    stop();
    setValue(m_target);
    emit settled();
    return;
  }
  setValue(m_spring->position(elapsed));
}

void SpringMotion::setValue(double value) {
  if (value == m_value) return;
  m_value = value;
  emit valueChanged(value);
}

}  // namespace meridale
