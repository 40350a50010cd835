/*
 * Draws a round button for the current theme mode and steps to the next mode on a click. The click
 * only sets the mode on the controller; the controller's changed signal then comes back to refresh
 * the label and repaint, so a mode set elsewhere shows here in the same way. The bubble keeps no
 * mode of its own: glyph, label and next step are read from the controller each time.
 */
#include "app/ui/theme/theme_bubble.h"

#include <QEvent>
#include <QPainter>

#include "app/l10n/app_localizations.h"
#include "app/ui/kit/decoration.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_mode_controller.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

ThemeMode nextThemeMode(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return ThemeMode::dark;
    case ThemeMode::dark:
      return ThemeMode::system;
    case ThemeMode::system:
      break;
  }
  return ThemeMode::light;
}

}  // namespace

ThemeBubble::ThemeBubble(ThemeModeController& themeMode, QWidget* parent)
    : QAbstractButton(parent), m_themeMode(themeMode) {
  setObjectName("themeBubble");
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  // Makes Qt repaint on enter and leave, which the underMouse() tint in paintEvent depends on.
  setAttribute(Qt::WA_Hover);
  // Gives a first size without a layout: 44 + 2 * 8 = 60 pixels a side.
  resize(sizeHint());
  connect(this, &QAbstractButton::clicked, this,
          [this] { m_themeMode.setMode(nextThemeMode(m_themeMode.mode())); });
  // While the bubble is hidden its label may go stale; showEvent refreshes it before the bubble is
  // seen.
  connect(&m_themeMode, &ThemeModeController::changed, this, [this] {
    if (isVisible()) refreshLabel();
    update();
  });
}

QString ThemeBubble::glyph() const {
  switch (m_themeMode.mode()) {
    case ThemeMode::light:
      return "light_mode";
    case ThemeMode::dark:
      return "dark_mode";
    case ThemeMode::system:
      break;
  }
  return "brightness_auto";
}

QSize ThemeBubble::sizeHint() const {
  const int side = kDiameter + 2 * kShadowMargin;
  return {side, side};
}

void ThemeBubble::refreshLabel() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  QString label;
  switch (m_themeMode.mode()) {
    case ThemeMode::light:
      label = texts.settingsLightMode();
      break;
    case ThemeMode::dark:
      label = texts.settingsDarkMode();
      break;
    case ThemeMode::system:
      label = texts.settingsSystemBrightness();
      break;
  }
  setToolTip(label);
  setAccessibleName(label);
}

void ThemeBubble::changeEvent(QEvent* event) {
  // The labels follow the language of the scope the bubble sits in, once it is on screen.
  if (event->type() == QEvent::LanguageChange && isVisible()) refreshLabel();
  QAbstractButton::changeEvent(event);
}

void ThemeBubble::showEvent(QShowEvent* event) {
  refreshLabel();
  QAbstractButton::showEvent(event);
}

void ThemeBubble::paintEvent(QPaintEvent*) {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Painting is clipped to the widget, so the circle is inset by 8 pixels, which holds the
  // shadow's offset of 2 plus its blur radius of 6.
  const QRectF circle(kShadowMargin, kShadowMargin, kDiameter, kDiameter);
  Decoration decoration;
  decoration.shape = Decoration::Shape::circle;
  decoration.color = theme.colors.surfaceContainerHigh;
  decoration.border = Decoration::Border{.color = theme.colors.outlineVariant};
  decoration.shadows = {
      Decoration::Shadow{.color = QColor(0, 0, 0, 90), .offset = QPointF(0, 2), .blurRadius = 6}};
  decoration.paint(painter, circle);
  // The tint goes over the filled circle but under the icon, and a press wins over a hover.
  if (isDown() || underMouse()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? theme.splash : theme.hover);
    painter.drawEllipse(circle);
  }
  QRectF icon(0, 0, kIconSize, kIconSize);
  icon.moveCenter(circle.center());
  MaterialIcon::paint(painter, glyph(), icon, theme.colors.primary);
}

}  // namespace meridale
