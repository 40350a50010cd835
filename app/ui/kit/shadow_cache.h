#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QString>

namespace meridale {

// Blurred shadow images, made once per shape, size, blur and colour and kept in
// Qt's pixmap cache, so a card that repaints every frame does not blur every frame.
class ShadowCache {
 public:
  // The shadow of `outline` (in its own coordinates) blurred by `blurRadius` logical
  // pixels, painted in `color`. `shapeKey` names the outline uniquely (kind, size,
  // radii). `origin` receives where the image's top left sits relative to the
  // outline's coordinates.
  static QPixmap shadowFor(const QString& shapeKey, const QPainterPath& outline, double blurRadius,
                           const QColor& color, QPointF* origin);
  // The blur of an alpha channel by three box passes approximating a Gaussian of `sigma`.
  static void blurAlpha(QImage& image, double sigma);
};

}  // namespace meridale
