#pragma once

#include <QEasingCurve>
#include <QString>
#include <chrono>
#include <limits>
#include <variant>

#include "packages/tamsel_ui/curves.h"

namespace meridale {

/// Applies every change at once.
struct NoneSkyTransition {
  std::chrono::milliseconds duration{0};
  QEasingCurve curve = Curves::linear();
  double threshold = std::numeric_limits<double>::infinity();

  friend bool operator==(const NoneSkyTransition&, const NoneSkyTransition&) = default;
};

/// Cross-fades every change of at least `threshold` 8-bit levels over a fixed duration.
struct AnimatedSkyTransition {
  std::chrono::milliseconds duration{300};
  QEasingCurve curve = Curves::easeInOut();
  double threshold = 2.0;

  friend bool operator==(const AnimatedSkyTransition&, const AnimatedSkyTransition&) = default;
};

/// What an interpolated transition does with a jump of `maxSweepHours` or more within a day.
enum class SkySweepOverflow { crossfade, commit, sweep };

/// "SkySweepOverflow." followed by the value's name.
QString toString(SkySweepOverflow overflow);

/// Sweeps along the day's timeline when the hour moves within one day, each run lasting about
/// as long as the time since the previous one (from `minDuration` to `duration`); anything
/// else cross-fades. The default values are those of a sky without a transition of its own.
struct InterpolatedSkyTransition {
  std::chrono::milliseconds duration{300};
  QEasingCurve curve = Curves::easeInOut();
  double threshold = 2.0;
  std::chrono::milliseconds minDuration{50};
  double maxSweepHours = 4.0;
  SkySweepOverflow overflow = SkySweepOverflow::crossfade;

  friend bool operator==(const InterpolatedSkyTransition&,
                         const InterpolatedSkyTransition&) = default;
};

/// How a sky moves to a new frame.
using SkyTransition =
    std::variant<NoneSkyTransition, AnimatedSkyTransition, InterpolatedSkyTransition>;

/// The fields every transition has.
std::chrono::milliseconds duration(const SkyTransition& transition);
const QEasingCurve& curve(const SkyTransition& transition);
double threshold(const SkyTransition& transition);

}  // namespace meridale
