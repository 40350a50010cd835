/*
 * Repeats a grow, shrink and rest cycle on a widget's painted scale. Each settling of the spring
 * moves the phase on, and a delayed clock call after the rest starts the next pulse. A generation
 * number, raised on every start and stop, tells the live cycle from a stale one.
 */
#include "app/ui/kit/nudge.h"

#include "app/ui/kit/painted_scale.h"
#include "app/ui/kit/spring_motion.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

Nudge::Nudge(QWidget* target, bool enabled)
    : QObject(target),
      m_target(target),
      m_clock(AnimationClock::of(target)),
      m_enabled(enabled),
      m_motion(new SpringMotion(m_clock, 1.0, kSettlingMs, this)) {
  connect(m_motion, &SpringMotion::valueChanged, this, [this](double value) {
    if (m_target) setPaintedScale(m_target, value);
  });
  connect(m_motion, &SpringMotion::settled, this, &Nudge::onSettled);
  if (m_enabled) start();
}

Nudge::~Nudge() {
  ++m_generation;
  cancelPause();
}

void Nudge::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  if (enabled) {
    start();
    return;
  }
  ++m_generation;
  cancelPause();
  // Idle before the spring turns back, so that its settling starts no rest.
  m_phase = Phase::idle;
  m_motion->animateTo(1.0);
}

double Nudge::scale() const { return m_motion->value(); }

void Nudge::start() { pulse(++m_generation); }

void Nudge::pulse(int generation) {
  if (!isCurrent(generation)) return;
  m_runGeneration = generation;
  m_phase = Phase::growing;
  m_motion->animateTo(kScale);
}

void Nudge::onSettled() {
  // A settled spring-back after disabling belongs to no cycle.
  if (m_phase == Phase::idle || !isCurrent(m_runGeneration)) return;
  if (m_phase == Phase::growing) {
    m_phase = Phase::shrinking;
    m_motion->animateTo(1.0);
    return;
  }
  m_phase = Phase::idle;
  cancelPause();
  m_pause = std::make_unique<QObject>();
  const int generation = m_runGeneration;
  if (!m_clock) return;
  m_clock->callAfter(kPauseMs, m_pause.get(), [this, generation] {
    // Released first, so isPausing() is false once the pulse starts; deleted later, as the object
    // is the context of the call now running.
    m_pause.release()->deleteLater();
    pulse(generation);
  });
}

void Nudge::cancelPause() { m_pause.reset(); }

}  // namespace meridale
