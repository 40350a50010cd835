/*
 * Paints a switch from a stored value, the theme's colours and the layout direction, with no
 * animation between the two states. A new value only asks for a repaint, and the colours are read
 * while painting, so nothing has to be refreshed when the theme changes.
 */
#include "app/ui/settings_tiles/settings_switch.h"

#include <QPainter>

#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr double kTrackBorder = 2;
constexpr double kThumbOffSize = 12;
constexpr double kThumbOnSize = 16;

}  // namespace

SettingsSwitch::SettingsSwitch(bool value, QWidget* parent)
    : SettingsSwitch(value, QColor(), parent) {}

SettingsSwitch::SettingsSwitch(bool value, QColor onColor, QWidget* parent)
    : QWidget(parent), m_value(value), m_onColor(std::move(onColor)) {
  setFixedSize(kWidth, kHeight);
  // Clicks pass through to the widget underneath, so the row gets them.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void SettingsSwitch::setValue(bool value) {
  if (value == m_value) return;
  m_value = value;
  update();
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
  const ColorScheme& colors = ThemeProvider::themeOf(this).colors;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path, so the track moves in by half the border to keep the line inside
  // the widget: 40 by 24 becomes 38 by 22, with a radius of 11.
  const QRectF track = QRectF(rect()).adjusted(kTrackBorder / 2, kTrackBorder / 2,
                                               -kTrackBorder / 2, -kTrackBorder / 2);
  const double radius = track.height() / 2;
  if (m_value) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_onColor.isValid() ? m_onColor : colors.primary);
  } else {
    painter.setPen(QPen(colors.outline, kTrackBorder));
    painter.setBrush(colors.surfaceContainerHighest);
  }
  painter.drawRoundedRect(track, radius, radius);

  const double thumb = m_value ? kThumbOnSize : kThumbOffSize;
  // On means right when reading left to right and left when reading right to left; off is the
  // reverse.
  const bool atRight = m_value != (layoutDirection() == Qt::RightToLeft);
  // The knob is centred on the track's rounded end, at x = 39 - 11 = 28 or 1 + 11 = 12, whatever
  // its size.
  const double centreX = atRight ? track.right() - radius : track.left() + radius;
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_value ? colors.onPrimary : colors.outline);
  painter.drawEllipse(QPointF(centreX, track.center().y()), thumb / 2, thumb / 2);
}

}  // namespace meridale
