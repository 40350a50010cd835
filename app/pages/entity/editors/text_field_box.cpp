/*
 * Fills the widget's whole rectangle with rounded corners and no outline, reading the fill from
 * the theme at each paint, so a repaint picks up the current theme.
 */
#include "app/pages/entity/editors/text_field_box.h"

#include <QPainter>

#include "app/ui/theme/theme_provider.h"

namespace meridale {

TextFieldBox::TextFieldBox(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius) {}

void TextFieldBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ThemeProvider::themeOf(this).textField.fill);
  painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

}  // namespace meridale
