#include "app/ui/slider/glowing_dot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/ui/kit/shadow_cache.h"

namespace meridale {

GlowingDot::GlowingDot(double radius, const QColor& color, double blurRadius)
    : m_radius(radius), m_color(color) {
  QPainterPath circle;
  circle.addEllipse(QPointF(), radius, radius);
  m_glow = ShadowCache::shadowFor(QStringLiteral("sunlight-sun:%1").arg(radius), circle, blurRadius,
                                  color, &m_origin);
}

void GlowingDot::paint(QPainter& p, QPointF centre, const QRectF& within) const {
  // A pixel to spare on each side: the pixmap lands on whole pixels.
  const QRectF glow(centre + m_origin - QPointF(1, 1),
                    m_glow.deviceIndependentSize() + QSizeF(2, 2));
  if (!within.isNull() && !glow.intersects(within)) return;
  p.drawPixmap(centre + m_origin, m_glow);
  p.setPen(Qt::NoPen);
  p.setBrush(m_color);
  p.drawEllipse(centre, m_radius, m_radius);
}

void GlowingDot::paintKept(QPainter& p, QPointF centre) {
  // Only where a whole-pixel offset in the painter's coordinates is one in the device's too,
  // so that the picture holds the pixels paint() would cover, shifted.
  const QTransform device = p.deviceTransform();
  const qreal scale = device.m11();
  const bool whole = device.type() <= QTransform::TxScale && device.m22() == scale && scale >= 1 &&
                     scale == std::floor(scale) && device.dx() == std::floor(device.dx()) &&
                     device.dy() == std::floor(device.dy());
  if (!whole) {
    paint(p, centre);
    return;
  }
  auto kept = std::find_if(m_pictures.begin(), m_pictures.end(), [&](const Picture& picture) {
    return picture.centre == centre && picture.scale == scale;
  });
  if (kept == m_pictures.end()) {
    if (m_pictures.size() == kKeptPictures) m_pictures.erase(m_pictures.begin());
    Picture made{centre, scale};
    // A pixel to spare around where the glow lands, rounded to the nearest pixel.
    const QPointF corner = centre + m_origin;
    made.at = QPointF(std::floor(corner.x()) - 1, std::floor(corner.y()) - 1);
    const QSizeF size = m_glow.deviceIndependentSize() + QSizeF(3, 3);
    made.image = QImage((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    made.image.setDevicePixelRatio(scale);
    made.image.fill(Qt::transparent);
    QPainter picture(&made.image);
    picture.setRenderHints(p.renderHints());
    picture.translate(-made.at);
    paint(picture, centre);
    picture.end();
    kept = m_pictures.insert(m_pictures.end(), std::move(made));
  }
  p.drawImage(kept->at, kept->image);
  p.setPen(Qt::NoPen);
  p.setBrush(m_color);
}

}  // namespace meridale
