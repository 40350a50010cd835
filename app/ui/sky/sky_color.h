#pragma once

#include <QColor>
#include <QtGlobal>

namespace meridale {

/// An sRGB colour with alpha, each component a floating-point value from 0 to 1.
struct SkyColor {
  double alpha = 1.0;
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;

  friend bool operator==(const SkyColor&, const SkyColor&) = default;

  /// The colour as a 32-bit ARGB number, each component rounded to 8 bits.
  quint32 argb32() const;
  QColor toQColor() const { return QColor::fromRgba(argb32()); }
};

}  // namespace meridale
