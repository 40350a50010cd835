#include "app/ui/kit/decorated_box.h"

#include <QPainter>

namespace meridale {

DecoratedBox::DecoratedBox(Decoration decoration, QWidget* parent)
    : QWidget(parent), m_decoration(std::move(decoration)) {}

void DecoratedBox::setDecoration(const Decoration& decoration) {
  if (decoration == m_decoration) return;
  m_decoration = decoration;
  update();
}

void DecoratedBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_decoration.paint(painter, QRectF(rect()));
}

}  // namespace meridale
