#include "app/ui/sky/star_field.h"

#include <QPainter>
#include <QRgba64>
#include <cmath>

#include "app/ui/sky/sky_painters.h"

namespace meridale {

namespace {

// x * a / 255 per 8-bit channel, rounded as the raster engine's blends round it.
uint byteMul(uint x, uint a) {
  const uint t = x * a;
  return (t + (t >> 8) + 0x80) >> 8;
}

// A premultiplied colour at `coverage` over `dest`: what the raster engine's solid source-over
// fill writes for one pixel of an anti-aliased span.
QRgb blend(QRgb dest, QRgb color, uint coverage) {
  const QRgb source = qRgba(byteMul(qRed(color), coverage), byteMul(qGreen(color), coverage),
                            byteMul(qBlue(color), coverage), byteMul(qAlpha(color), coverage));
  const uint rest = 255 - qAlpha(source);
  return qRgba(
      qRed(source) + byteMul(qRed(dest), rest), qGreen(source) + byteMul(qGreen(dest), rest),
      qBlue(source) + byteMul(qBlue(dest), rest), qAlpha(source) + byteMul(qAlpha(dest), rest));
}

QColor throughFilter(const QColor& color, const ColorMatrix* filter) {
  return filter ? applyColorMatrix(*filter, color) : color;
}

}  // namespace

StarField::StarField(QSize size, int scale, int rows) : m_size(size), m_scale(scale), m_rows(rows) {
  const QSize device = QSize(size.width(), rows) * scale;
  const StarPainter::Field stars = StarPainter::stars(size, 0.0);
  // Each star's device pixels with a pixel to spare: stars whose boxes do not meet are
  // rasterised on one image, so that its alpha there is the star's own coverage.
  std::vector<QRect> boxes;
  for (const Star& star : stars) {
    const QPointF centre = star.centre * scale;
    const double radius = star.radius * scale;
    boxes.push_back(QRect(QPoint(int(std::floor(centre.x() - radius)) - 1,
                                 int(std::floor(centre.y() - radius)) - 1),
                          QPoint(int(std::ceil(centre.x() + radius)) + 1,
                                 int(std::ceil(centre.y() + radius)) + 1))
                        .intersected(QRect(QPoint(), device)));
  }
  m_patches.resize(stars.size());
  std::vector<bool> done(stars.size(), false);
  for (std::size_t first = 0; first < stars.size(); ++first) {
    if (done[first]) continue;
    std::vector<std::size_t> layer;
    for (std::size_t i = first; i < stars.size(); ++i) {
      if (done[i]) continue;
      bool apart = true;
      for (std::size_t j : layer) apart = apart && !boxes[i].intersects(boxes[j]);
      if (!apart) continue;
      layer.push_back(i);
      done[i] = true;
    }
    // The same image size, ratio and calls as the painter's, in opaque white.
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      for (std::size_t i : layer)
        painter.drawEllipse(stars[i].centre, stars[i].radius, stars[i].radius);
    }
    for (std::size_t i : layer) {
      Patch& patch = m_patches[i];
      patch.rect = boxes[i];
      patch.coverage.reserve(std::size_t(boxes[i].width()) * boxes[i].height());
      for (int y = boxes[i].top(); y <= boxes[i].bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = boxes[i].left(); x <= boxes[i].right(); ++x)
          patch.coverage.push_back(uchar(qAlpha(line[x])));
      }
    }
  }
}

QImage StarField::paint(double starOpacity, const ColorMatrix* filter) const {
  QImage image(QSize(m_size.width(), m_rows) * m_scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(m_scale);
  image.fill(Qt::transparent);
  const QColor white = throughFilter(QColor(Qt::white), filter);
  const StarPainter::Field stars = StarPainter::stars(m_size, starOpacity);
  for (std::size_t i = 0; i < stars.size(); ++i) {
    QColor color = white;
    color.setAlphaF(float(stars[i].alpha));
    // The brush's colour as the raster engine premultiplies it.
    const QRgb premultiplied = qPremultiply(color.rgba64()).toArgb32();
    if (qAlpha(premultiplied) == 0) continue;
    const Patch& patch = m_patches[i];
    const uchar* coverage = patch.coverage.data();
    for (int y = patch.rect.top(); y <= patch.rect.bottom(); ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = patch.rect.left(); x <= patch.rect.right(); ++x, ++coverage)
        if (*coverage) line[x] = blend(line[x], premultiplied, *coverage);
    }
  }
  return image;
}

}  // namespace meridale
