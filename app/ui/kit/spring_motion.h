#pragma once

#include <QObject>
#include <QPointer>
#include <optional>

#include "app/ui/kit/critically_damped_spring.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

// A value moved towards its target by a spring without bounce on an AnimationClock.
// A new target takes over from the current position and velocity, so the motion
// never jumps.
class SpringMotion : public QObject {
  Q_OBJECT
 public:
  // Settles when position and velocity are within this of rest at the target.
  static constexpr double kTolerance = 1e-3;

  SpringMotion(AnimationClock* clock, double initial, double settlingMs, QObject* parent = nullptr);
  ~SpringMotion() override;

  double value() const { return m_value; }
  double target() const { return m_target; }
  bool isAnimating() const { return m_spring.has_value(); }

  // Starts moving towards `target` from where the value is now.
  void animateTo(double target);
  // Stops where the value is; the run never reports that it settled.
  void stop();

 signals:
  void valueChanged(double value);
  // The run reached its target; a run interrupted by a new target or stop() never emits.
  void settled();

 private:
  void onTick(qint64 nowMs);
  void setValue(double value);

  QPointer<AnimationClock> m_clock;
  double m_settlingMs;
  double m_value;
  double m_target;
  std::optional<CriticallyDampedSpring> m_spring;
  qint64 m_startMs = 0;
};

}  // namespace meridale
