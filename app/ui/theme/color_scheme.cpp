/*
 * Derives a set of colour roles from one seed. Only the seed's hue is used: it feeds five palettes
 * of low, fixed chroma, while the error palette does not depend on the seed at all. The roles are
 * then picked as tones of these palettes, from 0 (black) to 100 (white), by dark or light mode
 * and, for some of the surfaces, by the contrast level.
 */
#include "app/ui/theme/color_scheme.h"

#include "app/ui/theme/hct.h"

namespace meridale {

namespace {

// A tone that rises with the contrast level: low at -1, normal at 0, medium at
// 0.5, high at 1.
double contrastTone(double low, double normal, double medium, double high, double level) {
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  if (level <= -1.0) return low;
  if (level < 0.0) return lerp(low, normal, level + 1.0);
  // For the dark surfaceContainer (12, 12, 16, 20), level 0.25 is halfway to medium and gives 14,
  // and 0.75 gives 18. The light surfaces pass falling tones, which works the same way.
  if (level < 0.5) return lerp(normal, medium, level / 0.5);
  if (level < 1.0) return lerp(medium, high, (level - 0.5) / 0.5);
  return high;
}

}  // namespace

ColorScheme ColorScheme::fromSeedNeutral(QRgb seed, bool dark, double contrastLevel) {
  const double hue = Hct::fromArgb(seed).hue();
  const TonalPalette p(hue, 12.0), s(hue, 8.0), t(hue, 16.0), n(hue, 2.0), nv(hue, 2.0);
  const TonalPalette e(25.0, 84.0);
  auto c = [](const TonalPalette& palette, double tone) { return QColor(palette.tone(tone)); };
  const double cl = contrastLevel;
  ColorScheme x;
  x.dark = dark;
  auto accent = [&](const TonalPalette& palette, QColor& role, QColor& on, QColor& container,
                    QColor& onContainer) {
    // A role and the colour drawn on it lie at least 60 tones apart, such as 80 and 20 in dark
    // mode or 40 and 100 in light mode; a smaller gap would make text harder to read.
    role = c(palette, dark ? 80 : 40);
    on = c(palette, dark ? 20 : 100);
    container = c(palette, dark ? 30 : 90);
    onContainer = c(palette, dark ? 90 : 10);
  };
  accent(p, x.primary, x.onPrimary, x.primaryContainer, x.onPrimaryContainer);
  accent(s, x.secondary, x.onSecondary, x.secondaryContainer, x.onSecondaryContainer);
  accent(t, x.tertiary, x.onTertiary, x.tertiaryContainer, x.onTertiaryContainer);
  accent(e, x.error, x.onError, x.errorContainer, x.onErrorContainer);
  auto fixed = [&](const TonalPalette& palette, QColor& f, QColor& dim, QColor& on,
                   QColor& onVariant) {
    f = c(palette, 90);
    dim = c(palette, 80);
    on = c(palette, 10);
    onVariant = c(palette, 30);
  };
  fixed(p, x.primaryFixed, x.primaryFixedDim, x.onPrimaryFixed, x.onPrimaryFixedVariant);
  fixed(s, x.secondaryFixed, x.secondaryFixedDim, x.onSecondaryFixed, x.onSecondaryFixedVariant);
  fixed(t, x.tertiaryFixed, x.tertiaryFixedDim, x.onTertiaryFixed, x.onTertiaryFixedVariant);
  if (dark) {
    // Dark containers get lighter as they rise, at contrast 0 from tone 4 for the lowest to 22 for
    // the highest; the light branch runs the other way, from 100 down to 90.
    x.surface = c(n, 6);
    x.surfaceDim = c(n, 6);
    x.surfaceBright = c(n, contrastTone(24, 24, 29, 34, cl));
    x.surfaceContainerLowest = c(n, contrastTone(4, 4, 2, 0, cl));
    x.surfaceContainerLow = c(n, contrastTone(10, 10, 11, 12, cl));
    x.surfaceContainer = c(n, contrastTone(12, 12, 16, 20, cl));
    x.surfaceContainerHigh = c(n, contrastTone(17, 17, 21, 25, cl));
    x.surfaceContainerHighest = c(n, contrastTone(22, 22, 26, 30, cl));
  } else {
    x.surface = c(n, 98);
    x.surfaceDim = c(n, contrastTone(87, 87, 80, 75, cl));
    x.surfaceBright = c(n, 98);
    x.surfaceContainerLowest = c(n, 100);
    x.surfaceContainerLow = c(n, contrastTone(96, 96, 96, 95, cl));
    x.surfaceContainer = c(n, contrastTone(94, 94, 92, 90, cl));
    x.surfaceContainerHigh = c(n, contrastTone(92, 92, 88, 85, cl));
    x.surfaceContainerHighest = c(n, contrastTone(90, 90, 84, 80, cl));
  }
  x.onSurface = c(n, dark ? 90 : 10);
  x.onSurfaceVariant = c(nv, dark ? 80 : 30);
  x.outline = c(nv, dark ? 60 : 50);
  x.outlineVariant = c(nv, dark ? 30 : 80);
  x.inverseSurface = c(n, dark ? 90 : 20);
  x.onInverseSurface = c(n, dark ? 20 : 95);
  // Takes the tone that primary has in the opposite mode, because the inverse surface has the
  // opposite brightness.
  x.inversePrimary = c(p, dark ? 40 : 80);
  x.shadow = x.scrim = QColor(Qt::black);
  // This is a copy: a caller that replaces primary afterwards leaves the tint at the generated
  // tone.
  x.surfaceTint = x.primary;
  return x;
}

}  // namespace meridale
