#pragma once

#include "app/ui/sky/sky_gradient.h"

namespace meridale {

/// What a sky paints: a gradient and the opacity of its stars.
struct SkyFrame {
  SkyGradient gradient;
  double starOpacity = 0.0;

  /// `a` moved towards `b` by t, gradient and star opacity alike; t at most 0 gives a, at
  /// least 1 gives b.
  static SkyFrame lerp(const SkyFrame& a, const SkyFrame& b, double t);

  /// The largest change of red, green or blue between matching colours, in 8-bit levels.
  /// Alpha and star opacity do not count.
  double deltaTo(const SkyFrame& other) const;

  friend bool operator==(const SkyFrame&, const SkyFrame&) = default;
};

}  // namespace meridale
