/*
 * Shifts each colour channel towards white or black by a share derived from the level.
 */
#include "packages/tamsel_ui/color_tamsel.h"

#include <cmath>

namespace meridale::ColorTamsel {

QColor shade(const QColor& color, int level) {
  // Level 250 gives x = 0.25 and turns channel 100 into 139; level 700 gives 80.
  const double x = 0.5 - level / 1000.0;
  auto channel = [x](int c) {
    // std::lround takes halves away from zero.
    const long d = std::lround(x >= 0 ? (255 - c) * x : c * x);
    return int((c + d) & 0xff);
  };
  return QColor(channel(redValue(color)), channel(greenValue(color)), channel(blueValue(color)));
}

}  // namespace meridale::ColorTamsel
