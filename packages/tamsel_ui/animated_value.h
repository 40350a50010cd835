#pragma once

#include <QEasingCurve>
#include <functional>
#include <memory>

#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

// A value that moves to each new target over a duration along a curve, starting
// from wherever it is shown at that moment. `lerp(a, b, t)` blends two values.
template <class T>
class AnimatedValue {
 public:
  using Lerp = std::function<T(const T&, const T&, double)>;

  AnimatedValue(AnimationClock* clock, T initial, Lerp lerp, qint64 durationMs,
                QEasingCurve curve = Curves::easeInOut())
      : m_from(initial),
        m_to(initial),
        m_lerp(std::move(lerp)),
        m_curve(std::move(curve)),
        m_controller(std::make_unique<AnimationController>(clock, durationMs)) {
    m_controller->setValue(1.0);
    QObject::connect(m_controller.get(), &AnimationController::valueChanged, [this] {
      if (m_onChanged) m_onChanged(value());
    });
  }

  // The controller's connection captures `this`, so the value stays where it is made.
  AnimatedValue(const AnimatedValue&) = delete;
  AnimatedValue& operator=(const AnimatedValue&) = delete;
  AnimatedValue(AnimatedValue&&) = delete;
  AnimatedValue& operator=(AnimatedValue&&) = delete;

  // The value shown now.
  T value() const { return m_lerp(m_from, m_to, m_curve.valueForProgress(m_controller->value())); }
  const T& target() const { return m_to; }
  bool isAnimating() const { return m_controller->isAnimating(); }

  // Starts moving towards `target`; an equal target changes nothing.
  void animateTo(const T& target) {
    if (target == m_to) return;
    m_from = value();
    m_to = target;
    m_controller->forward(0.0);
  }
  // Jumps to `target` without animating.
  void jumpTo(const T& target) {
    m_from = m_to = target;
    m_controller->setValue(1.0);
    if (m_onChanged) m_onChanged(value());
  }
  // The duration applies from the next run on, the curve at once.
  void setDurationMs(qint64 durationMs) { m_controller->setDurationMs(durationMs); }
  void setCurve(QEasingCurve curve) { m_curve = std::move(curve); }
  // Called with the shown value on every frame of a run.
  void onChanged(std::function<void(const T&)> callback) { m_onChanged = std::move(callback); }

 private:
  T m_from, m_to;
  Lerp m_lerp;
  QEasingCurve m_curve;
  std::unique_ptr<AnimationController> m_controller;
  std::function<void(const T&)> m_onChanged;
};

}  // namespace meridale
