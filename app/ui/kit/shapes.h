#pragma once

#include <QPainterPath>
#include <QRectF>

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

// Outlines of the screens' shapes, in logical pixels.
namespace Shapes {

// A rounded rectangle with four circular corners (each cut to half the shorter side).
QPainterPath roundedRect(const QRectF& rect, const CornerRadii& radii);
// The continuous-corner rounded rectangle of cards, sheets, tiles and buttons: each
// corner eases out of its straight edges over about 1.28 times its radius instead
// of meeting them at a circle's tangent point.
QPainterPath roundedSuperellipse(const QRectF& rect, const CornerRadii& radii);
// The ellipse inscribed in `rect`.
QPainterPath circle(const QRectF& rect);

}  // namespace Shapes
}  // namespace meridale
