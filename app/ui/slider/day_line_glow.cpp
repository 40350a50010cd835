/*
 * Cuts a band out of the line image and fades it by a horizontal ramp. `make` rescans the line's
 * inked rows only when the image changes, paints one row of ramp alphas, clears the band and
 * multiplies just the inked pixels into a reused buffer.
 */
#include "app/ui/slider/day_line_glow.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace meridale {

namespace {

// Each 8-bit channel of `x` times a / 255, rounded as the raster engine's blends round it.
QRgb timesAlpha(QRgb x, uint a) {
  // Two channels are handled per multiplication, 16 bits apart, so a product of at most 255 * 255
  // plus rounding cannot spill into its neighbour. A channel of 200 at a = 128 gives 100.
  uint t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

}  // namespace

void DayLineGlow::readColumns(const QImage& line) {
  m_lineKey = line.cacheKey();
  // A column without ink keeps first = height and end = 0, an empty range that the loop in `make`
  // skips.
  m_columns.assign(std::size_t(line.width()), {line.height(), 0});
  for (int y = 0; y < line.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(line.constScanLine(y));
    for (int x = 0; x < line.width(); ++x) {
      if (!row[x]) continue;
      auto& column = m_columns[std::size_t(x)];
      column.first = std::min(column.first, y);
      column.second = y + 1;
    }
  }
}

const QImage& DayLineGlow::make(const QImage& line, const QRect& source, double left, double width,
                                double peak) {
  if (line.cacheKey() != m_lineKey) readColumns(line);
  const int columns = source.width(), rows = source.height();
  // The buffer only grows, so it can be larger than this band and hold older pixels outside it.
  if (m_glow.width() < columns || m_glow.height() < rows) {
    m_glow = QImage(std::max(m_glow.width(), columns), std::max(m_glow.height(), rows),
                    QImage::Format_ARGB32_Premultiplied);
  }
  m_glow.setDevicePixelRatio(line.devicePixelRatio());
  if (m_ramp.width() < columns) m_ramp = QImage(columns, 1, QImage::Format_ARGB32_Premultiplied);
  // A horizontal gradient gives every row the same pixels: one row of it, painted by the
  // toolkit, is the alpha each column of the band is multiplied by.
  {
    QPainter painter(&m_ramp);
    // Source mode overwrites what the kept row held; the default mode would blend the transparent
    // ends over the previous ramp.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Moves the ramp into the band's own columns: left 40 with source.left() 38 and width 20 runs
    // from 2 to 22, peaking at 12.
    const double start = left - source.left();
    QLinearGradient ramp(start, 0, start + width, 0);
    ramp.setColorAt(0, Qt::transparent);
    ramp.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, float(peak)));
    ramp.setColorAt(1, Qt::transparent);
    painter.fillRect(QRect(0, 0, columns, 1), ramp);
  }
  const auto* alpha = reinterpret_cast<const QRgb*>(m_ramp.constScanLine(0));
  for (int y = 0; y < rows; ++y) std::memset(m_glow.scanLine(y), 0, std::size_t(columns) * 4);
  const auto* from = reinterpret_cast<const QRgb*>(line.constBits());
  auto* to = reinterpret_cast<QRgb*>(m_glow.bits());
  // Strides count 32-bit pixels and come from each image, since the buffer's rows may be longer
  // than the band.
  const qsizetype fromStride = line.bytesPerLine() / 4, toStride = m_glow.bytesPerLine() / 4;
  for (int x = 0; x < columns; ++x) {
    const uint a = qAlpha(alpha[x]);
    if (!a) continue;
    // The index is unchecked, so `source` must lie within the line's columns; rows are clipped to
    // the band by the loop below.
    const auto [first, end] = m_columns[std::size_t(source.left() + x)];
    for (int y = std::max(first, source.top()); y < std::min(end, source.top() + rows); ++y) {
      const QRgb pixel = from[y * fromStride + source.left() + x];
      if (pixel) to[(y - source.top()) * toStride + x] = timesAlpha(pixel, a);
    }
  }
  return m_glow;
}

}  // namespace meridale
