#pragma once

#include <QColor>
#include <array>

namespace meridale {

/// A 4 × 5 colour matrix, row by row (red, green, blue, alpha out), each row weighing red, green,
/// blue and alpha in 0–255 and adding an offset in 0–255.
using ColorMatrix = std::array<double, 20>;

/// Moves red, green and blue towards the Rec. 709 luminance by `amount` (0 keeps the colour,
/// 1 is fully grey) and darkens them by `darken` × 255; alpha stays as it is.
ColorMatrix softGreyscaleDarkenMatrix(double amount, double darken);

/// The colour through the matrix, each channel clamped to 0–255.
QColor applyColorMatrix(const ColorMatrix& matrix, const QColor& color);

}  // namespace meridale
