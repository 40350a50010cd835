#include "app/ui/kit/shapes.h"

#include <algorithm>

namespace meridale::Shapes {

namespace {

CornerRadii clamped(const QRectF& rect, CornerRadii r, double limit) {
  // A rect squeezed below nothing (a card mid-collapse) gets square corners.
  const double max = std::max(0.0, std::min(rect.width(), rect.height()) * limit);
  for (double* v : {&r.topLeft, &r.topRight, &r.bottomRight, &r.bottomLeft})
    *v = std::clamp(*v, 0.0, max);
  return r;
}

}  // namespace

QPainterPath roundedRect(const QRectF& rect, const CornerRadii& radii) {
  const CornerRadii c = clamped(rect, radii, 0.5);
  const QRectF& r = rect;
  QPainterPath path;
  // arcTo skips an empty box, which would cut a square corner off: that corner is a line.
  auto corner = [&path](const QRectF& box, double startAngle) {
    if (box.isEmpty()) {
      path.lineTo(box.topLeft());
    } else {
      path.arcTo(box, startAngle, -90);
    }
  };
  path.moveTo(r.left() + c.topLeft, r.top());
  corner(QRectF(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight), 90);
  corner(QRectF(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight,
                2 * c.bottomRight),
         0);
  corner(QRectF(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft), 270);
  corner(QRectF(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft), 180);
  path.closeSubpath();
  return path;
}

QPainterPath roundedSuperellipse(const QRectF& rect, const CornerRadii& radii) {
  // Each corner is one cubic from the edge point `e` away from the corner to the
  // next edge's; handles at 36 % of `e` give the continuous curvature look.
  constexpr double kExtent = 1.28;
  constexpr double kHandle = 0.36;
  const CornerRadii c = clamped(rect, radii, 0.5 / kExtent);
  const QRectF& r = rect;
  const double tl = c.topLeft * kExtent, tr = c.topRight * kExtent;
  const double br = c.bottomRight * kExtent, bl = c.bottomLeft * kExtent;
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  path.cubicTo(r.right() - tr * kHandle, r.top(), r.right(), r.top() + tr * kHandle, r.right(),
               r.top() + tr);
  path.lineTo(r.right(), r.bottom() - br);
  path.cubicTo(r.right(), r.bottom() - br * kHandle, r.right() - br * kHandle, r.bottom(),
               r.right() - br, r.bottom());
  path.lineTo(r.left() + bl, r.bottom());
  path.cubicTo(r.left() + bl * kHandle, r.bottom(), r.left(), r.bottom() - bl * kHandle, r.left(),
               r.bottom() - bl);
  path.lineTo(r.left(), r.top() + tl);
  path.cubicTo(r.left(), r.top() + tl * kHandle, r.left() + tl * kHandle, r.top(), r.left() + tl,
               r.top());
  path.closeSubpath();
  return path;
}

QPainterPath circle(const QRectF& rect) {
  QPainterPath path;
  path.addEllipse(rect);
  return path;
}

}  // namespace meridale::Shapes
