#include "app/ui/kit/decoration.h"

#include <QLinearGradient>
#include <QPainterPathStroker>

#include "app/ui/kit/shadow_cache.h"
#include "app/ui/kit/shapes.h"

namespace meridale {

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }

QColor mixColor(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(float(mix(a.redF(), b.redF(), t)), float(mix(a.greenF(), b.greenF(), t)),
                          float(mix(a.blueF(), b.blueF(), t)),
                          float(std::clamp(mix(a.alphaF(), b.alphaF(), t), 0.0, 1.0)));
}

QColor transparentOf(const QColor& c) {
  QColor out = c;
  out.setAlpha(0);
  return out;
}

QPainterPath outlineFor(Decoration::Shape shape, const QRectF& rect, const CornerRadii& radii) {
  switch (shape) {
    case Decoration::Shape::circle:
      return Shapes::circle(rect);
    case Decoration::Shape::roundedSuperellipse:
      return Shapes::roundedSuperellipse(rect, radii);
    case Decoration::Shape::rectangle:
      break;
  }
  return Shapes::roundedRect(rect, radii);
}

CornerRadii grown(const CornerRadii& r, double by) {
  auto g = [by](double v) { return v > 0 ? std::max(0.0, v + by) : 0.0; };
  return {g(r.topLeft), g(r.topRight), g(r.bottomRight), g(r.bottomLeft)};
}

}  // namespace

QPainterPath Decoration::outline(const QRectF& rect) const {
  return outlineFor(shape, rect, radii);
}

void Decoration::paint(QPainter& painter, const QRectF& rect) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const Shadow& s : shadows) {
    const QRectF shadowRect =
        rect.adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius);
    const QPainterPath path = outlineFor(shape, shadowRect.translated(-shadowRect.topLeft()),
                                         grown(radii, s.spreadRadius));
    const CornerRadii r = grown(radii, s.spreadRadius);
    const QString key = QStringLiteral("%1:%2x%3:%4,%5,%6,%7")
                            .arg(int(shape))
                            .arg(shadowRect.width())
                            .arg(shadowRect.height())
                            .arg(r.topLeft)
                            .arg(r.topRight)
                            .arg(r.bottomRight)
                            .arg(r.bottomLeft);
    QPointF origin;
    const QPixmap image = ShadowCache::shadowFor(key, path, s.blurRadius, s.color, &origin);
    painter.drawPixmap(shadowRect.topLeft() + s.offset + origin, image);
  }
  const QPainterPath path = outline(rect);
  if (gradient && !gradient->colors.isEmpty()) {
    QLinearGradient g(rect.left() + gradient->begin.x() * rect.width(),
                      rect.top() + gradient->begin.y() * rect.height(),
                      rect.left() + gradient->end.x() * rect.width(),
                      rect.top() + gradient->end.y() * rect.height());
    const auto n = gradient->colors.size();
    for (qsizetype i = 0; i < n; ++i) {
      const double stop = i < gradient->stops.size() ? gradient->stops[i]
                          : n > 1                    ? double(i) / double(n - 1)
                                                     : 0.0;
      g.setColorAt(stop, gradient->colors[i]);
    }
    painter.fillPath(path, g);
  } else if (color.alpha() > 0) {
    painter.fillPath(path, color);
  }
  if (border && border->width > 0 && border->color.alpha() > 0) {
    // An inside or outside border is a centred stroke of the outline moved half
    // the width in or out (path subtraction would cost far more per frame).
    const double w = border->width;
    const double shift = border->position == BorderPosition::inside    ? -w / 2
                         : border->position == BorderPosition::outside ? w / 2
                                                                       : 0.0;
    const QRectF strokeRect = rect.adjusted(-shift, -shift, shift, shift);
    painter.strokePath(outlineFor(shape, strokeRect, grown(radii, shift)), QPen(border->color, w));
  }
  painter.restore();
}

Decoration Decoration::lerp(const Decoration& a, const Decoration& b, double t) {
  Decoration out = t < 0.5 ? a : b;
  out.color = mixColor(a.color, b.color, t);
  out.radii = {mix(a.radii.topLeft, b.radii.topLeft, t), mix(a.radii.topRight, b.radii.topRight, t),
               mix(a.radii.bottomRight, b.radii.bottomRight, t),
               mix(a.radii.bottomLeft, b.radii.bottomLeft, t)};
  if (a.gradient && b.gradient && a.gradient->colors.size() == b.gradient->colors.size()) {
    Gradient g = *b.gradient;
    for (qsizetype i = 0; i < g.colors.size(); ++i)
      g.colors[i] = mixColor(a.gradient->colors[i], b.gradient->colors[i], t);
    g.begin = a.gradient->begin + (b.gradient->begin - a.gradient->begin) * t;
    g.end = a.gradient->end + (b.gradient->end - a.gradient->end) * t;
    out.gradient = g;
  }
  if (a.border || b.border) {
    // A missing side is the other one's border, transparent and of no width.
    const Border from =
        a.border ? *a.border : Border{transparentOf(b.border->color), 0.0, b.border->position};
    const Border to =
        b.border ? *b.border : Border{transparentOf(a.border->color), 0.0, a.border->position};
    out.border = Border{mixColor(from.color, to.color, t), mix(from.width, to.width, t),
                        (t < 0.5 ? from : to).position};
  }
  out.shadows.clear();
  const auto count = std::max(a.shadows.size(), b.shadows.size());
  for (qsizetype i = 0; i < count; ++i) {
    const bool inA = i < a.shadows.size(), inB = i < b.shadows.size();
    Shadow from = inA ? a.shadows[i] : b.shadows[i];
    Shadow to = inB ? b.shadows[i] : a.shadows[i];
    if (!inA) from.color = transparentOf(from.color);
    if (!inB) to.color = transparentOf(to.color);
    out.shadows.append({mixColor(from.color, to.color, t),
                        from.offset + (to.offset - from.offset) * t,
                        std::max(0.0, mix(from.blurRadius, to.blurRadius, t)),
                        mix(from.spreadRadius, to.spreadRadius, t)});
  }
  return out;
}

}  // namespace meridale
