#include "app/ui/slider/slider_steps.h"

#include <cmath>

namespace meridale {

namespace {

constexpr double kSnapDistance = 0.01;
// A move counts as a whole step a hair early, so float noise never swallows a tick.
constexpr double kStepSlack = 0.0001;
// How close to .5 a scaled value must be to count as a half step: far below any real drag
// resolution, far above the error of start + dx / width.
constexpr double kHalfStepTolerance = 1e-9;

}  // namespace

double roundToStep(double x, int steps) {
  const double scaled = x * steps;
  const double lower = std::floor(scaled);
  if (std::abs(scaled - lower - 0.5) <= kHalfStepTolerance)
    return (scaled >= 0 ? lower + 1 : lower) / steps;
  return std::round(scaled) / steps;
}

double snapToSolarEvent(double v, const SolarFractions& events) {
  double best = v, bestDistance = kSnapDistance;
  for (const double event : {events.sunrise, events.noon, events.sunset}) {
    const double distance = std::abs(v - event);
    if (distance < bestDistance) {
      best = event;
      bestDistance = distance;
    }
  }
  return best;
}

bool StepFeedbackMark::reached(double v, int steps) {
  if (!m_last) {
    m_last = v;
    return false;
  }
  if (std::abs(v - *m_last) < 1.0 / steps - kStepSlack) return false;
  m_last = v;
  return true;
}

}  // namespace meridale
