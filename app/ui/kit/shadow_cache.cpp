#include "app/ui/kit/shadow_cache.h"

#include <QPainter>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>
#include <vector>

namespace meridale {

namespace {

// One box pass of radius r, edges repeated, over an 8-bit plane of w by h: along each row when
// `step` is 1, down each column when it is w. Columns are summed a row at a time, all columns
// side by side, so the plane is read in order. `mean` turns a sum into its average.
void boxPass(const std::vector<uchar>& in, std::vector<uchar>& out, int w, int h, int r, bool down,
             const std::vector<uchar>& mean) {
  if (!down) {
    for (int y = 0; y < h; ++y) {
      const uchar* line = in.data() + size_t(y) * w;
      uchar* to = out.data() + size_t(y) * w;
      int sum = 0;
      for (int x = -r; x <= r; ++x) sum += line[std::clamp(x, 0, w - 1)];
      for (int x = 0; x < w; ++x) {
        to[x] = mean[sum];
        sum += line[std::min(x + r + 1, w - 1)] - line[std::max(x - r, 0)];
      }
    }
    return;
  }
  std::vector<int> sums(w, 0);
  for (int y = -r; y <= r; ++y) {
    const uchar* line = in.data() + size_t(std::clamp(y, 0, h - 1)) * w;
    for (int x = 0; x < w; ++x) sums[x] += line[x];
  }
  for (int y = 0; y < h; ++y) {
    uchar* to = out.data() + size_t(y) * w;
    const uchar* enter = in.data() + size_t(std::min(y + r + 1, h - 1)) * w;
    const uchar* leave = in.data() + size_t(std::max(y - r, 0)) * w;
    for (int x = 0; x < w; ++x) {
      to[x] = mean[sums[x]];
      sums[x] += enter[x] - leave[x];
    }
  }
}

}  // namespace

void ShadowCache::blurAlpha(QImage& image, double sigma) {
  if (sigma <= 0) return;
  const int w = image.width(), h = image.height();
  std::vector<uchar> alpha(size_t(w) * h), spare(alpha.size());
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[size_t(y) * w + x] = uchar(qAlpha(line[x]));
  }
  const int boxRadius =
      std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1) / 2)));
  const int span = 2 * boxRadius + 1;
  // The average of every sum a pass can meet, rounded down as the division would.
  std::vector<uchar> mean(size_t(255) * span + 1);
  for (size_t sum = 0; sum < mean.size(); ++sum) mean[sum] = uchar(sum / span);
  for (const bool down : {false, false, false, true, true, true}) {
    boxPass(alpha, spare, w, h, boxRadius, down, mean);
    alpha.swap(spare);
  }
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
