/*
 * A button that draws nothing but its centred label, in the given colour at rest and in the
 * theme's primary colour while hovered or held down. The enter and leave handlers keep the hover
 * flag that paintEvent reads, and the size hint adds the padding around the text.
 */
#include "app/ui/sign_post/link_button_stand_in.h"

#include <QPainter>

#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"

namespace meridale {

namespace {
// The kit's inner spacing of a labelled button on the desktop.
constexpr int kPaddingH = 16;
constexpr int kPaddingV = 12;
}  // namespace

LinkButtonStandIn::LinkButtonStandIn(const QString& label, std::function<void()> onPressed,
                                     QColor color, double fontSize, QWidget* parent)
    : QAbstractButton(parent), m_color(color) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  QFont f = font();
  f.setPixelSize(int(fontSize));
  f.setWeight(fontWeightForAxis(500));
  setFont(f);
  // The feedback comes first and also plays when no action was given.
  connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] {
    feedback(HapticFeedbackType::click);
    if (onPressed) onPressed();
  });
}

QSize LinkButtonStandIn::sizeHint() const {
  const QSize label = fontMetrics().size(Qt::TextSingleLine, text());
  // A label of 80 by 16 asks for 112 by 40.
  return label + QSize(2 * kPaddingH, 2 * kPaddingV);
}

void LinkButtonStandIn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool active = m_hovered || isDown();
  painter.setPen(active ? ThemeProvider::colorSchemeOf(this).primary : m_color);
  painter.drawText(rect(), Qt::AlignCenter, text());
}

void LinkButtonStandIn::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  // Changing the flag alone draws nothing; the repaint has to be requested.
  update();
  QAbstractButton::enterEvent(event);
}

void LinkButtonStandIn::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace meridale
