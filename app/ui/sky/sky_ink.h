#pragma once

#include <QColor>

#include "app/ui/sky/sky_gradient.h"

namespace meridale {

struct ColorScheme;

/// The WCAG 2 contrast ratio of two colours, from 1 to 21; alpha is ignored.
double contrastRatio(const QColor& a, const QColor& b);

/// `ink` at its alpha over the opaque `background`, as it shows.
QColor composedOver(const QColor& ink, const QColor& background);

/// The colour of a card's text over the upper half of `sky`, drawn at `opacity`: the scheme's
/// on-surface colour, unless it is the dark ink of a light scheme and reads below 4.5:1 there
/// (a night sky) while white reads better.
QColor inkOverSky(const ColorScheme& colors, const SkyGradient& sky, double opacity);

}  // namespace meridale
