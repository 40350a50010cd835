#include "app/ui/sky/sky_ink.h"

#include <algorithm>
#include <cmath>

#include "app/ui/theme/color_scheme.h"

namespace meridale {

namespace {

constexpr double kReadableContrast = 4.5;
// The colours of the sky's upper half, behind a card's header: stops 0 to 0.507597.
constexpr int kColorsBehindText = 3;

double linearChannel(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& c) {
  return 0.2126 * linearChannel(c.redF()) + 0.7152 * linearChannel(c.greenF()) +
         0.0722 * linearChannel(c.blueF());
}

// The lowest contrast of `ink` at `opacity` against the sky behind the text.
double weakestContrast(const QColor& ink, const SkyGradient& sky, double opacity) {
  QColor translucent = ink;
  translucent.setAlphaF(float(ink.alphaF() * opacity));
  double weakest = 21;
  for (int i = 0; i < kColorsBehindText; ++i) {
    const QColor behind = sky.colors()[i].toQColor();
    weakest = std::min(weakest, contrastRatio(composedOver(translucent, behind), behind));
  }
  return weakest;
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor composedOver(const QColor& ink, const QColor& background) {
  const double a = ink.alphaF();
  const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
  return QColor::fromRgbF(float(mix(ink.redF(), background.redF())),
                          float(mix(ink.greenF(), background.greenF())),
                          float(mix(ink.blueF(), background.blueF())));
}

QColor inkOverSky(const ColorScheme& colors, const SkyGradient& sky, double opacity) {
  // The dark theme's light text and its black shadows are made for every sky.
  if (colors.dark) return colors.onSurface;
  const double own = weakestContrast(colors.onSurface, sky, opacity);
  if (own >= kReadableContrast) return colors.onSurface;
  const QColor light(Qt::white);
  return weakestContrast(light, sky, opacity) > own ? light : colors.onSurface;
}

}  // namespace meridale
