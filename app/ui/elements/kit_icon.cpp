#include "app/ui/elements/kit_icon.h"

#include <QPainter>
#include <cmath>

#include "app/ui/theme/material_icon.h"

namespace meridale {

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
  updateGeometry();
  update();
}

QSize KitIcon::sizeHint() const {
  const int side = int(std::ceil(m_size));
  return {side, side};
}

void KitIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box(0, 0, m_size, m_size);
  box.moveCenter(QRectF(rect()).center());
  MaterialIcon::paint(painter, m_glyph, box,
                      m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
}

}  // namespace meridale
