#include "app/ui/kit/shadow_cache.h"

#include <QPainter>
#include <QPixmapCache>
#include <cmath>
#include <vector>

namespace meridale {

namespace {

// One horizontal box-blur pass of radius r over an 8-bit plane.
void boxBlurRows(std::vector<uchar>& plane, int w, int h, int r) {
  std::vector<uchar> row(w);
  const int span = 2 * r + 1;
  for (int y = 0; y < h; ++y) {
    uchar* line = plane.data() + size_t(y) * w;
    int sum = 0;
    for (int x = -r; x <= r; ++x) sum += line[std::clamp(x, 0, w - 1)];
    for (int x = 0; x < w; ++x) {
      row[x] = uchar(sum / span);
      sum += line[std::min(x + r + 1, w - 1)] - line[std::max(x - r, 0)];
    }
    std::copy(row.begin(), row.end(), line);
  }
}

std::vector<uchar> transposed(const std::vector<uchar>& plane, int w, int h) {
  std::vector<uchar> out(plane.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[size_t(x) * h + y] = plane[size_t(y) * w + x];
  return out;
}

}  // namespace

void ShadowCache::blurAlpha(QImage& image, double sigma) {
  if (sigma <= 0) return;
  const int w = image.width(), h = image.height();
  std::vector<uchar> alpha(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = uchar(qAlpha(line[x]));
  }
  const int boxRadius =
      std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1) / 2)));
  for (int pass = 0; pass < 3; ++pass) boxBlurRows(alpha, w, h, boxRadius);
  alpha = transposed(alpha, w, h);
  for (int pass = 0; pass < 3; ++pass) boxBlurRows(alpha, h, w, boxRadius);
  alpha = transposed(alpha, h, w);
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) line[x] = qRgba(0, 0, 0, alpha[size_t(y) * w + x]);
  }
}

QPixmap ShadowCache::shadowFor(const QString& shapeKey, const QPainterPath& outline,
                               double blurRadius, const QColor& color, QPointF* origin) {
  // The toolkit's conversion of a blur radius to a Gaussian sigma.
  const double sigma = blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0;
  const int margin = int(std::ceil(sigma * 3.0));
  const QRectF bounds = outline.boundingRect();
  const QPointF topLeft(std::floor(bounds.left()) - margin, std::floor(bounds.top()) - margin);
  if (origin) *origin = topLeft;

  const QString key = QStringLiteral("meridale.shadow:%1:%2:%3")
                          .arg(shapeKey)
                          .arg(blurRadius)
                          .arg(color.rgba(), 8, 16, QLatin1Char('0'));
  QPixmap cached;
  if (QPixmapCache::find(key, &cached)) return cached;

  const QSize size(int(std::ceil(bounds.right() - topLeft.x())) + margin + 1,
                   int(std::ceil(bounds.bottom() - topLeft.y())) + margin + 1);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-topLeft);
    p.fillPath(outline, Qt::black);
  }
  blurAlpha(image, sigma);
  {
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  cached = QPixmap::fromImage(image);
  QPixmapCache::insert(key, cached);
  return cached;
}

}  // namespace meridale
