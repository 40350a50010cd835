#pragma once

#include <optional>

namespace meridale {

/// Sunrise, solar noon and sunset of a place as fractions of the day.
struct SolarFractions {
  double sunrise = 0, noon = 0, sunset = 0;
};

/// `x` taken to the nearest of `steps` steps per day, halves away from zero. A value a rounding
/// error away from a half step counts as the half step.
double roundToStep(double x, int steps);

/// `v` moved onto the nearest solar event when one is closer than 0.01 of the day (the earlier
/// one on a tie), else `v` itself. There is no wrapping across days.
double snapToSolarEvent(double v, const SolarFractions& events);

/// When the slider gives step feedback: the first value of an interaction only sets the mark,
/// later values fire once they are a whole step from it, and become the new mark.
class StepFeedbackMark {
 public:
  /// True when `v` should give feedback at `steps` steps per day.
  bool reached(double v, int steps);
  void clear() { m_last.reset(); }
  std::optional<double> last() const { return m_last; }

 private:
  std::optional<double> m_last;
};

}  // namespace meridale
