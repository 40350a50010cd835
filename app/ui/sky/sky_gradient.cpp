/*
 * Blends two gradients colour by colour and formats one for diagnostics.
 */
#include "app/ui/sky/sky_gradient.h"

#include <algorithm>

namespace meridale {

namespace {
// The clamp also catches rounding that would carry a blend just past 0 or 1.
double mix(double a, double b, double t) { return std::clamp(a + (b - a) * t, 0.0, 1.0); }
}  // namespace

SkyGradient SkyGradient::lerp(const SkyGradient& a, const SkyGradient& b, double t) {
  if (!(t > 0)) return a;  // NaN too
  if (t >= 1) return b;
  // Equal ends need no blending, which spares 36 channel mixes.
  if (a == b) return a;
  Colors colors;
  for (std::size_t k = 0; k < colors.size(); ++k) {
    const SkyColor& from = a.m_colors[k];
    const SkyColor& to = b.m_colors[k];
    colors[k] = {mix(from.alpha, to.alpha, t), mix(from.red, to.red, t),
                 mix(from.green, to.green, t), mix(from.blue, to.blue, t)};
  }
  return SkyGradient(colors);
}

QString SkyGradient::toString() const {
  return QStringLiteral("SkyGradient(%1 -> %2)")
      .arg(QString::number(top().argb32(), 16), QString::number(bottom().argb32(), 16));
}

}  // namespace meridale
