/*
 * Blends and compares painted frames; the difference it measures lets a caller tell a visible
 * change from a negligible one.
 */
#include "app/ui/sky/sky_frame.h"

#include <algorithm>
#include <cmath>

namespace meridale {

SkyFrame SkyFrame::lerp(const SkyFrame& a, const SkyFrame& b, double t) {
  // The negated test also sends NaN to a.
  if (!(t > 0)) return a;
  if (t >= 1) return b;
  return {SkyGradient::lerp(a.gradient, b.gradient, t),
          a.starOpacity + (b.starOpacity - a.starOpacity) * t};
}

double SkyFrame::deltaTo(const SkyFrame& other) const {
  double largest = 0.0;
  const auto& mine = gradient.colors();
  const auto& theirs = other.gradient.colors();
  for (std::size_t k = 0; k < mine.size(); ++k) {
    largest = std::max({largest, std::abs(mine[k].red - theirs[k].red),
                        std::abs(mine[k].green - theirs[k].green),
                        std::abs(mine[k].blue - theirs[k].blue)});
  }
  // A red that moves from 0.2 to 0.3 counts as 25.5 levels.
  return largest * 255.0;
}

}  // namespace meridale
