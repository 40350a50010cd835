/*
 * Paints a checkable button by hand from its checked, enabled and focus states and the theme's
 * colours. The box keeps a fixed size in the middle of the widget, whatever size a layout gives
 * it.
 */
#include "app/ui/elements/kit_check_box.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr double kCheckSide = 18;
constexpr double kCheckRadius = 4;
constexpr double kDimmedOpacity = 0.38;

}  // namespace

KitCheckBox::KitCheckBox(bool checked, QWidget* parent) : QAbstractButton(parent) {
  // Has to come first: `setChecked` is ignored on a button that is not checkable.
  setCheckable(true);
  setChecked(checked);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

void KitCheckBox::setOwnFocusRing(bool on) {
  m_ownFocusRing = on;
  update();
}

void KitCheckBox::paintEvent(QPaintEvent*) {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const ColorScheme& colors = theme.colors;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(kDimmedOpacity);
  const QRectF box(QPointF((width() - kCheckSide) / 2, (height() - kCheckSide) / 2),
                   QSizeF(kCheckSide, kCheckSide));
  if (isChecked()) {
    QPainterPath shape;
    shape.addRoundedRect(box, kCheckRadius, kCheckRadius);
    painter.fillPath(shape, colors.primary);
    MaterialIcon::paint(painter, "check", box.adjusted(2, 2, -2, -2), colors.onPrimary);
  } else {
    painter.setPen(QPen(colors.onSurfaceVariant, 2));
    // The 2-wide pen is centred on its line, so moving in by 1 keeps the outer edge at 18, level
    // with the filled box, and radius 3 gives an outer corner of 4.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), kCheckRadius - 1, kCheckRadius - 1);
  }
  if (m_ownFocusRing && hasFocus()) {
    painter.setPen(QPen(theme.focus.isValid() ? theme.focus : colors.primary, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(-3, -3, 3, 3), kCheckRadius + 2, kCheckRadius + 2);
  }
}

}  // namespace meridale
