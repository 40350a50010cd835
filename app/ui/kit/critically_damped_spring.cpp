#include "app/ui/kit/critically_damped_spring.h"

#include <cmath>
#include <numbers>

namespace meridale {

CriticallyDampedSpring::CriticallyDampedSpring(double start, double target, double settlingMs,
                                               double startVelocity)
    : m_target(target),
      m_offset(start - target),
      m_velocity(startVelocity),
      // A spring of this settling duration and no bounce: stiffness (2π/d)², damping 4π/d.
      m_omega(2.0 * std::numbers::pi / (settlingMs / 1000.0)) {}

double CriticallyDampedSpring::position(double elapsedMs) const {
  const double t = elapsedMs / 1000.0;
  return m_target + (m_offset + (m_velocity + m_omega * m_offset) * t) * std::exp(-m_omega * t);
}

double CriticallyDampedSpring::velocity(double elapsedMs) const {
  const double t = elapsedMs / 1000.0;
  const double b = m_velocity + m_omega * m_offset;
  return (b - m_omega * (m_offset + b * t)) * std::exp(-m_omega * t);
}

bool CriticallyDampedSpring::isDone(double elapsedMs, double tolerance) const {
  return std::abs(position(elapsedMs) - m_target) < tolerance &&
         std::abs(velocity(elapsedMs)) < tolerance * 10.0;
}

}  // namespace meridale
