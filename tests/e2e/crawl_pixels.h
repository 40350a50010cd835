#pragma once

#include <QImage>
#include <QRect>
#include <optional>

namespace meridale::e2e {

/// The contrast ratio of two colours (1 to 21), from their relative luminance.
double contrastRatio(QRgb a, QRgb b);

/// The contrast of the text drawn in `box` of the screenshot: the commonest colour is the
/// background, the ink the colour furthest from it that a few pixels share (so one stray
/// anti-aliased pixel does not count). None when the box shows nothing but background.
std::optional<double> textContrast(const QImage& shot, QRect box);

/// The share of pixels (0 to 1) that differ between two screenshots of one size in `area`
/// (the whole image when empty); 1 when the sizes differ.
double changedShare(const QImage& a, const QImage& b, QRect area = {});

/// Which way an arrow icon in `box` points, read from its ink: the half with the head spreads
/// further up and down than the half with the shaft. -1 left, +1 right, 0 when it cannot tell.
int arrowDirection(const QImage& shot, QRect box);

}  // namespace meridale::e2e
