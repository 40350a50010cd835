#pragma once

#include <QColor>

namespace meridale {

// The colour roles of one theme, opaque sRGB.
struct ColorScheme {
  bool dark = false;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, surfaceDim, surfaceBright;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  QColor onSurfaceVariant, outline, outlineVariant;
  QColor inverseSurface, onInverseSurface, inversePrimary;
  QColor shadow, scrim, surfaceTint;

  // The scheme generated from `seed` with the neutral variant of the dynamic-colour
  // algorithm at `contrastLevel` (-1 to 1; only the surface tones depend on it).
  static ColorScheme fromSeedNeutral(QRgb seed, bool dark, double contrastLevel = 0.0);
};

}  // namespace meridale
