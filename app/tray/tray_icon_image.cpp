#include "app/tray/tray_icon_image.h"

#include <QPainter>
#include <QPainterPath>

namespace meridale {

QImage trayIconImage(QColor colour, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 18.0, size / 18.0);
  // Drawn on an 18-unit grid, the icon size of the tray.
  QPen pen(colour, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawEllipse(QRectF(2, 2, 14, 14));
  painter.drawLine(QPointF(9, 9), QPointF(9, 4.8));
  painter.drawLine(QPointF(9, 9), QPointF(12, 10.8));
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QPointF(9, 9), 1.1, 1.1);
  painter.end();
  // An image keeps the paint engine it was drawn with, and its stroker's buffers, for as long
  // as it lives; the icon keeps only the pixels.
  return image.copy();
}

QIcon trayIconFor(const QPalette& palette) {
  const bool darkPanel = palette.color(QPalette::Window).lightness() < 128;
  const QColor colour = darkPanel ? QColor(0xF2, 0xF2, 0xF2) : QColor(0x20, 0x20, 0x20);
  QIcon icon;
  for (int size : {16, 18, 22, 24, 32, 36, 44, 48, 64})
    icon.addPixmap(QPixmap::fromImage(trayIconImage(colour, size)));
  return icon;
}

}  // namespace meridale
