#pragma once

#include <QString>
#include <array>

#include "app/ui/sky/sky_color.h"

namespace meridale {

/// The nine positions, top to bottom, at which every sky gradient holds its colours.
inline constexpr std::array<double, 9> kSkyGradientStops = {
    0.0, 0.490245, 0.507597, 0.514589, 0.588311, 0.594441, 0.731613, 0.840426, 1.0};

/// A vertical sky gradient: one colour at each common stop, top of the sky first. A plain value
/// of fixed size, so copying and interpolating never allocate.
class SkyGradient {
 public:
  using Colors = std::array<SkyColor, 9>;

  explicit SkyGradient(const Colors& colors) : m_colors(colors) {}

  const Colors& colors() const { return m_colors; }
  const SkyColor& top() const { return m_colors.front(); }
  const SkyColor& bottom() const { return m_colors.back(); }

  /// `a` moved towards `b` by t, colour by colour and channel by channel (clamped to [0, 1]);
  /// t at most 0 gives a, at least 1 gives b.
  static SkyGradient lerp(const SkyGradient& a, const SkyGradient& b, double t);

  /// "SkyGradient(<top ARGB hex> -> <bottom ARGB hex>)", for diagnostics.
  QString toString() const;

  friend bool operator==(const SkyGradient&, const SkyGradient&) = default;

 private:
  Colors m_colors;
};

}  // namespace meridale
