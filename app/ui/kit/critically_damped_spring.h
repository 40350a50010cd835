#pragma once

namespace meridale {

// A spring without bounce that settles on its target in about `settlingMs`: the
// motion of a value released at `start` with velocity `startVelocity` (units per
// second), never overshooting when released at rest.
class CriticallyDampedSpring {
 public:
  CriticallyDampedSpring(double start, double target, double settlingMs,
                         double startVelocity = 0.0);

  // Position after `elapsedMs`.
  double position(double elapsedMs) const;
  // Velocity (units per second) after `elapsedMs`.
  double velocity(double elapsedMs) const;
  // True once within `tolerance` of the target and nearly still.
  bool isDone(double elapsedMs, double tolerance = 1e-3) const;
  double target() const { return m_target; }

 private:
  double m_target;
  double m_offset;  // start minus target
  double m_velocity;
  double m_omega;  // natural frequency, per second
};

}  // namespace meridale
