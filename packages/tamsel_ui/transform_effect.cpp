#include "packages/tamsel_ui/transform_effect.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace meridale {

namespace {
QPainterPath roundedRect(const QRectF& r, const CornerRadii& c) {
  QPainterPath path;
  path.moveTo(r.left() + c.topLeft, r.top());
  path.lineTo(r.right() - c.topRight, r.top());
  path.arcTo(QRectF(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight), 90, -90);
  path.lineTo(r.right(), r.bottom() - c.bottomRight);
  path.arcTo(QRectF(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight,
                    2 * c.bottomRight, 2 * c.bottomRight),
             0, -90);
  path.lineTo(r.left() + c.bottomLeft, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft),
             270, -90);
  path.lineTo(r.left(), r.top() + c.topLeft);
  path.arcTo(QRectF(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft), 180, -90);
  path.closeSubpath();
  return path;
}
}  // namespace

TransformEffect* TransformEffect::of(QWidget* widget) {
  if (!widget) return nullptr;
  QGraphicsEffect* current = widget->graphicsEffect();
  if (!current) {
    auto* made = new TransformEffect(widget);
    widget->setGraphicsEffect(made);
    return made;
  }
  return qobject_cast<TransformEffect*>(current);
}

void TransformEffect::release(QWidget* widget) {
  auto* effect = widget ? qobject_cast<TransformEffect*>(widget->graphicsEffect()) : nullptr;
  if (effect && isIdentity(effect->values())) widget->setGraphicsEffect(nullptr);
}

bool TransformEffect::isIdentity(const Values& values) {
  return values == Values{.opacity = 1.0,
                          .fade = 1.0,
                          .scaleOrigin = values.scaleOrigin,
                          .rotationOrigin = values.rotationOrigin};
}

void TransformEffect::setValues(const Values& values) {
  if (values == m_values) return;
  m_values = values;
  // Qt cannot nest widget effects: an inner one that needs the source pixmap gets a painter
  // that is not active and draws nothing. One that changes nothing steps aside, so a moving
  // view inside a view at rest (the bobbing sign-post card) is still drawn.
  setEnabled(!isIdentity(values));
  updateBoundingRect();
  update();
}

QTransform TransformEffect::transform() const {
  const Values& v = m_values;
  QTransform t;
  t.translate(v.translation.x(), v.translation.y());
  t.translate(v.rotationOrigin.x(), v.rotationOrigin.y());
  t.rotateRadians(v.rotationRadians);
  t.translate(-v.rotationOrigin.x(), -v.rotationOrigin.y());
  t.translate(v.scaleOrigin.x(), v.scaleOrigin.y());
  t.scale(v.scale, v.scale);
  t.translate(-v.scaleOrigin.x(), -v.scaleOrigin.y());
  return t;
}

QRectF TransformEffect::boundingRectFor(const QRectF& rect) const {
  // Qt asks both in the widget's own coordinates and in its parent's (to clip the
  // parent's repaint); the rect's top left is the widget's origin in either case.
  const QPointF origin = rect.topLeft();
  return transform().mapRect(rect.translated(-origin)).translated(origin);
}

void TransformEffect::draw(QPainter* painter) {
  const Values& v = m_values;
  const QTransform t = transform();
  const double opacity = v.opacity * v.fade;
  if (opacity <= 0.0) return;
  if (t.isIdentity() && opacity >= 1.0 && !v.clip) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  painter->save();
  painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  painter->setOpacity(painter->opacity() * opacity);
  painter->setTransform(t, true);
  if (v.clip) {
    // Clip paths are aliased in the raster engine; filling with the pixmap is not.
    QBrush brush(pixmap);
    brush.setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
    painter->setPen(Qt::NoPen);
    painter->fillPath(v.clipPath.isEmpty()
                          ? roundedRect(sourceBoundingRect(Qt::LogicalCoordinates), v.clipRadii)
                          : v.clipPath,
                      brush);
  } else {
    painter->drawPixmap(offset, pixmap);
  }
  painter->restore();
}

}  // namespace meridale
