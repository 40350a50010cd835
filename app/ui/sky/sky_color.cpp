/*
 * Packs a floating-point colour into 0xAARRGGBB, clamping every component first so that none
 * spills into its neighbour's bits.
 */
#include "app/ui/sky/sky_color.h"

#include <algorithm>
#include <cmath>

namespace meridale {

namespace {
quint32 to8Bit(double component) {
  return quint32(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}
}  // namespace

quint32 SkyColor::argb32() const {
  return to8Bit(alpha) << 24 | to8Bit(red) << 16 | to8Bit(green) << 8 | to8Bit(blue);
}

}  // namespace meridale
