#include "app/ui/dropdown/menu_background.h"

#include <algorithm>
#include <cmath>

namespace meridale {

MenuBackground::MenuBackground(Decoration decoration, int margin)
    : m_decoration(std::move(decoration)), m_margin(margin) {}

int MenuBackground::edgeReach(const Decoration& decoration) {
  const CornerRadii& r = decoration.radii;
  const double radius = std::max({r.topLeft, r.topRight, r.bottomRight, r.bottomLeft});
  const double border = decoration.border ? decoration.border->width : 0.0;
  double reach = radius + border;
  for (const Decoration::Shadow& s : decoration.shadows) {
    // A blur reaches three sigmas, and its sigma is under 0.58 × its radius + 0.5.
    const double blur = 2 * s.blurRadius + 2;
    reach = std::max(reach, radius + std::abs(s.spreadRadius) + std::abs(s.offset.y()) + blur);
  }
  // One line more for anti-aliasing.
  return int(std::ceil(reach)) + 1;
}

void MenuBackground::paint(QPainter& painter, const QRect& menu, int tallestHeight) {
  const qreal dpr = painter.device()->devicePixelRatioF();
  // Lines repeat only for a rounded rectangle of one colour, on whole device pixels.
  const bool joinable = m_decoration.shape == Decoration::Shape::rectangle &&
                        !m_decoration.gradient && dpr == std::round(dpr) &&
                        menu.height() / 2 >= edgeReach(m_decoration);
  const QPoint at = menu.topLeft() - QPoint(m_margin, m_margin);
  if (!joinable) {
    // A menu too short to join has a picture of its own, so the tall one survives it.
    painter.drawPixmap(at, pictureFor(m_exact, menu.size(), dpr));
    return;
  }
  // The tall picture only grows, so menus of alternating heights never draw it again.
  const int tallest = std::max({tallestHeight, menu.height(), m_tall.menuSize.height()});
  const QPixmap& picture = pictureFor(m_tall, {menu.width(), tallest}, dpr);
  const int top = m_margin + menu.height() / 2;
  const int bottom = menu.height() + 2 * m_margin - top;
  const int d = int(dpr);
  drawLines(painter, at, picture, 0, top, d);
  drawLines(painter, at + QPoint(0, top), picture, picture.height() / d - bottom, bottom, d);
}

void MenuBackground::drawLines(QPainter& painter, QPoint at, const QPixmap& picture, int from,
                               int count, int dpr) {
  // Qt hands a blend of more than about 96 lines to its thread pool and waits for it; bands of
  // 64 device lines stay on this thread, which is quicker for a picture this small.
  const int band = std::max(1, 64 / dpr);
  const int width = picture.width() / dpr;
  for (int y = 0; y < count; y += band) {
    const int lines = std::min(band, count - y);
    painter.drawPixmap(QRect(at + QPoint(0, y), QSize(width, lines)), picture,
                       QRect(0, (from + y) * dpr, width * dpr, lines * dpr));
  }
}

const QPixmap& MenuBackground::pictureFor(Picture& picture, const QSize& menu, qreal dpr) {
  QPixmap& pixmap = picture.pixmap;
  if (pixmap.isNull() || picture.menuSize != menu || pixmap.devicePixelRatio() != dpr) {
    const QSize room = menu + QSize(2 * m_margin, 2 * m_margin);
    pixmap = QPixmap(room * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    m_decoration.paint(painter, QRectF(QPointF(m_margin, m_margin), menu));
    picture.menuSize = menu;
  }
  return pixmap;
}

}  // namespace meridale
