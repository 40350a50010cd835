#include "app/ui/kit/color_matrix.h"

#include <algorithm>

namespace meridale {

ColorMatrix softGreyscaleDarkenMatrix(double amount, double darken) {
  constexpr double kRed = 0.2126, kGreen = 0.7152, kBlue = 0.0722;
  const double a = amount, keep = 1.0 - amount, offset = -255.0 * darken;
  // clang-format off
  return {
      keep + a * kRed, a * kGreen,        a * kBlue,        0, offset,
      a * kRed,        keep + a * kGreen, a * kBlue,        0, offset,
      a * kRed,        a * kGreen,        keep + a * kBlue, 0, offset,
      0,               0,                 0,                1, 0,
  };
  // clang-format on
}

QColor applyColorMatrix(const ColorMatrix& m, const QColor& color) {
  const double in[4] = {color.redF() * 255, color.greenF() * 255, color.blueF() * 255,
                        color.alphaF() * 255};
  float out[4];
  for (int row = 0; row < 4; ++row) {
    const double* w = &m[row * 5];
    const double v = w[0] * in[0] + w[1] * in[1] + w[2] * in[2] + w[3] * in[3] + w[4];
    out[row] = float(std::clamp(v, 0.0, 255.0) / 255.0);
  }
  return QColor::fromRgbF(out[0], out[1], out[2], out[3]);
}

}  // namespace meridale
