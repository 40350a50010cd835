/*
 * Paints one named glyph inside a square, on a widget that lets mouse events through to whatever
 * it lies on. Each setter ignores an unchanged value and otherwise schedules a repaint, which
 * reads the glyph, size and colour afresh.
 */
#include "app/ui/elements/kit_icon.h"

#include <QPainter>
#include <cmath>

#include "app/ui/theme/material_icon.h"

namespace meridale {

namespace {

// Glyphs that point along the reading direction: drawn mirrored in right-to-left layouts.
bool pointsAlongText(const QString& glyph) {
  return glyph == QLatin1String("arrow_back") || glyph == QLatin1String("arrow_forward");
}

}  // namespace

KitIcon::KitIcon(QString glyph, double size, QColor color, QWidget* parent)
    : QWidget(parent), m_glyph(std::move(glyph)), m_size(size), m_color(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KitIcon::setGlyph(const QString& glyph) {
  if (glyph == m_glyph) return;
  m_glyph = glyph;
  update();
}

void KitIcon::setColor(const QColor& color) {
  if (color == m_color) return;
  m_color = color;
  update();
}

void KitIcon::setIconSize(double size) {
  if (size == m_size) return;
  m_size = size;
  // The size policy is fixed, so the layout must ask for the new size hint or the icon keeps its
  // old space.
  updateGeometry();
  update();
}

QSize KitIcon::sizeHint() const {
  // Rounds up so that a fractional size is not cut off: 20.5 asks for 21 by 21.
  const int side = int(std::ceil(m_size));
  return {side, side};
}

void KitIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box(0, 0, m_size, m_size);
  box.moveCenter(QRectF(rect()).center());
  if (layoutDirection() == Qt::RightToLeft && pointsAlongText(m_glyph)) {
    // Maps x to width - x. The centred box lands on itself, so only the glyph flips: in a width of
    // 24, a box from 2 to 22 stays there.
    painter.translate(width(), 0);
    painter.scale(-1, 1);
  }
  MaterialIcon::paint(painter, m_glyph, box,
                      m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
}

}  // namespace meridale
