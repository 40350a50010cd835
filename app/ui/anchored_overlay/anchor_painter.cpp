/*
 * Computes the outline of a pop-over body with its arrow and paints it in layers. getAnchorRect
 * decides where the arrow sits, getAnchorPath turns that into a triangle, and the outer and inner
 * paths join the triangle to the rounded box. paint() uses the outer path for the shadows and the
 * fill, then the inner one for the border stroke. The body's top left corner is the origin
 * throughout.
 */
#include "app/ui/anchored_overlay/anchor_painter.h"

#include <QPainter>
#include <algorithm>
#include <exception>

#include "app/ui/kit/shadow_cache.h"
#include "app/ui/kit/shapes.h"
#include "packages/vell_logger/stack_trace.h"

namespace meridale {

namespace {

QPainterPath roundedBox(const QRectF& rect, double radius) {
  // The shared outline draws corners with arcs, which vanish at radius 0.
  if (radius <= 0) {
    QPainterPath square;
    square.addRect(rect);
    return square;
  }
  return Shapes::roundedRect(rect, CornerRadii{radius, radius, radius, radius});
}

}  // namespace

// Each call allocates a new list, and shouldRepaint compares lists by pointer, so painters that
// should compare equal have to share one list, as AnchoredContainer does with m_shadows.
AnchorShadows AnchorPainter::defaultShadows() {
  return std::make_shared<const std::vector<AnchorShadow>>(
      std::vector<AnchorShadow>{{QColor(0, 0, 0, 26), 16, QPointF(0, 4)}});
}

QRectF AnchorPainter::getAnchorRect(const QSizeF& size) const {
  const double w = size.width(), h = size.height(), r = borderRadius;
  const double b = anchorWidth, d = anchorHeight;
  const bool horizontal = anchorEdge == AnchorEdge::top || anchorEdge == AnchorEdge::bottom;
  const double extent = horizontal ? w : h;
  double p = anchorOffset.value_or(extent / 2 - b / 2);
  // With extent 200, radius 8 and arrow width 11, an offset of -20 becomes -20 + (200 - 8 - 11) -
  // 11 = 150. The clamp then keeps the arrow off the rounded corners, here between 8 and 181.
  // std::max keeps the clamp's bounds in order on a body too short for that, where the arrow
  // starts at the radius.
  if (p < 0) p = p + (extent - r - b) - b;
  p = std::clamp(p, r, std::max(r, extent - r - b));
  switch (anchorEdge) {
    case AnchorEdge::top:
      return QRectF(p, -d, b, d);
    case AnchorEdge::bottom:
      // Ends on the body's bottom edge instead of starting there: getAnchorPath begins at
      // rect.bottom() and draws the tip below it.
      return QRectF(p, h - d, b, d);
    case AnchorEdge::left:
      return QRectF(-d, p, d, b);
    case AnchorEdge::right:
      return QRectF(w, p, d, b);
  }
  return {};
}

QPainterPath AnchorPainter::getAnchorPath(const QSizeF& size, bool inner) const {
  const QRectF rect = getAnchorRect(size);
  const double b = anchorWidth, d = anchorHeight;
  const double borderWidth = border ? border->width : 1.0;
  // A shift in y for every edge. A border 1 wide moves the inner arrow by 0.7 on the top edge and
  // by 0 on the others; 2 wide gives 1.4 and 1.
  const double a = !inner                          ? 0.0
                   : anchorEdge == AnchorEdge::top ? borderWidth * 0.7
                                                   : borderWidth - 1;

  QPainterPath path;
  QPointF at;
  const auto lineBy = [&](double dx, double dy) {
    at += QPointF(dx, dy);
    path.lineTo(at);
  };
  switch (anchorEdge) {
    case AnchorEdge::top:
      at = QPointF(rect.left(), rect.bottom() + a);
      path.moveTo(at);
      lineBy(b / 2, -d);
      lineBy(b / 2, d);
      // The inner arrow gets a tail 10 deep into the body, so that it overlaps the inset box and
      // the union leaves no line across the arrow's base.
      if (inner) lineBy(0, 10), lineBy(-b, 0), lineBy(0, -10);
      break;
    case AnchorEdge::bottom:
      at = QPointF(rect.left(), rect.bottom() + a);
      path.moveTo(at);
      lineBy(b / 2, d);
      lineBy(b / 2, -d);
      if (inner) lineBy(0, -10), lineBy(-b, 0), lineBy(0, 10);
      break;
    case AnchorEdge::left:
      at = QPointF(rect.right(), rect.bottom() + a);
      path.moveTo(at);
      lineBy(-d, -b / 2);
      lineBy(d, -b / 2);
      if (inner) lineBy(10, 0), lineBy(0, b), lineBy(-10, 0);
      break;
    case AnchorEdge::right:
      at = QPointF(rect.left(), rect.top() + a);
      path.moveTo(at);
      lineBy(d, b / 2);
      lineBy(-d, b / 2);
      if (inner) lineBy(-10, 0), lineBy(0, -b), lineBy(10, 0);
      break;
  }
  path.closeSubpath();
  return path;
}

QPainterPath AnchorPainter::getOuterPath(const QRectF& rect) const {
  // rect has to start at the origin, as only its size reaches the arrow.
  return roundedBox(rect, borderRadius).united(getAnchorPath(rect.size()));
}

QPainterPath AnchorPainter::getInnerPath(const QRectF& rect) const {
  // Half the border inside the body box, so the stroke ends on the filled edge.
  const double inset = border ? border->width / 2 : 0.0;
  const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
  // The radius shrinks with the inset; at 0 or below roundedBox gives square corners.
  return roundedBox(box, borderRadius - inset).united(getAnchorPath(rect.size(), true));
}

void AnchorPainter::paint(QPainter& painter, const QSizeF& size) const {
  if (size.width() <= 0 || size.height() <= 0) return;
  try {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(QPointF(0, 0), size);
    const QPainterPath outer = getOuterPath(rect);
    if (shadows) {
      const QPointF arrow = getAnchorRect(size).topLeft();
      // The arrow's position is part of the key, so an arrow that moves along the edge does not
      // reuse the shadow of its old place.
      const QString key = QStringLiteral("anchor:%1:%2x%3:%4:%5,%6")
                              .arg(int(anchorEdge))
                              .arg(size.width())
                              .arg(size.height())
                              .arg(borderRadius)
                              .arg(arrow.x())
                              .arg(arrow.y());
      for (const AnchorShadow& shadow : *shadows) {
        QPointF origin;
        const QPixmap image =
            ShadowCache::shadowFor(key, outer, shadow.blurRadius, shadow.color, &origin);
        painter.drawPixmap(origin, image);
      }
    }
    painter.fillPath(outer, color);
    if (border) {
      painter.setPen(QPen(border->color, border->width));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(getInnerPath(rect));
    }
    painter.restore();
  } catch (const std::exception& error) {
    // Undoes the save() above, so the caller's painter gets its state back after a failure too.
    painter.restore();
    qCritical("%s\n%s", error.what(), StackTrace::current().toString().c_str());
  }
}

bool AnchorPainter::shouldRepaint(const AnchorPainter& previous) const {
  return !(anchorHeight == previous.anchorHeight && anchorWidth == previous.anchorWidth &&
           color == previous.color && anchorOffset == previous.anchorOffset &&
           borderRadius == previous.borderRadius && border == previous.border &&
           anchorEdge == previous.anchorEdge && shadows == previous.shadows);
}

}  // namespace meridale
