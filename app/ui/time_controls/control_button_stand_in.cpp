/*
 * Paints a button made of an icon glyph and a label entirely by itself. sizeHint and paintEvent
 * share the same metrics, so the content width behind the hint also centres the icon and label
 * when the button is wider than it asked for.
 */
#include "app/ui/time_controls/control_button_stand_in.h"

#include <QPainter>

#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr int kIconSize = 16;
constexpr int kIconGap = 8;
constexpr int kPaddingX = 16;
constexpr int kHeight = 40;
}  // namespace

ControlButtonStandIn::ControlButtonStandIn(const QString& label, const QString& icon, bool filled,
                                           QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_filled(filled) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::Medium);
  setFont(f);
}

QSize ControlButtonStandIn::sizeHint() const {
  const int textWidth = fontMetrics().horizontalAdvance(text());
  // A label 50 pixels wide gives 32 + 16 + 8 + 50 = 106 by 40.
  return {kPaddingX * 2 + kIconSize + kIconGap + textWidth, kHeight};
}

void ControlButtonStandIn::paintEvent(QPaintEvent*) {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor ink = m_filled ? colors.onSecondaryContainer : colors.primary;
  // Only the unfilled kind shows hover and press; the filled one looks the same throughout.
  if (m_filled) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.secondaryContainer);
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
  } else if (isDown() || underMouse()) {
    QColor wash = colors.primary;
    wash.setAlphaF(isDown() ? 0.12 : 0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
  }
  // With that 50 pixel label the content is 74 wide, so in a button of 126 it starts at (126 - 74)
  // / 2 = 26.
  const int contentWidth = sizeHint().width() - kPaddingX * 2;
  const int left = (width() - contentWidth) / 2;
  const QRectF iconBox(left, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
  MaterialIcon::paint(painter, m_icon, iconBox, ink);
  painter.setPen(ink);
  // The box may run past the right edge, which is harmless for left-aligned text.
  painter.drawText(QRect(left + kIconSize + kIconGap, 0, width(), height()),
                   Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace meridale
