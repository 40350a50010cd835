/*
 * Draws the filled button in two layers, a gradient surface and a sheen, and supplies its content
 * and label colour to the button base. The options are stored before the common part goes to the
 * base, and the drawing methods read them, together with the current theme, on each call. Disabled
 * and loading states suppress the hover and press effects.
 */
#include "app/ui/elements/primary_button.h"

#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/color_tamsel.h"

namespace meridale {

namespace {
const QColor kDisabledLabel(0x757575);
}  // namespace

PrimaryButton::PrimaryButton(Options options, QWidget* parent) : ButtonBase(parent) {
  setOptions(std::move(options));
}

void PrimaryButton::setOptions(Options options) {
  // The assignment below overwrites this pointer, and adoptRichLabel() needs both the old and the
  // new label.
  QWidget* previousRichLabel = m_options.richLabel;
  m_options = std::move(options);
  adoptRichLabel(previousRichLabel, m_options.richLabel);
  setCommonOptions(m_options);
}

std::pair<QList<QColor>, QList<double>> PrimaryButton::backgroundGradient(int shade) const {
  // Custom colours replace the theme gradient whatever the shade, so such a button shows hover and
  // press through its sheen alone.
  if (!m_options.gradientColors.isEmpty()) {
    // Three colours with two stops, for example, give an empty stop list.
    const bool stops = m_options.gradientStops.size() == m_options.gradientColors.size();
    return {m_options.gradientColors, stops ? m_options.gradientStops : QList<double>{}};
  }
  const QColor primary = ThemeProvider::colorSchemeOf(this).primary;
  return {{ColorTamsel::shade(primary, shade), primary}, {}};
}

ButtonBase::Content PrimaryButton::content() const {
  const ButtonMetrics m = metrics();
  Content c;
  c.label = m_options.label;
  c.richLabel = m_options.richLabel;
  c.icon = m_options.icon;
  c.iconAtEnd = m_options.iconAtEnd;
  c.iconSize = c.spinnerBox = m.iconSizeWithLabel;
  c.spinnerColor = m_options.foregroundColor.value_or(ThemeProvider::colorSchemeOf(this).onPrimary);
  c.padding = m_options.insets.value_or(m.padding);
  c.font = labelFont(m_options.textStyle);
  c.alignment = m_options.mainAxisAlignment;
  c.fillWidth = m_options.fillWidth;
  return c;
}

void PrimaryButton::paintSurface(QPainter& painter, const QRectF& rect, const States& s) const {
  if (s.disabled) {
    paintVertical(painter, rect, m_options.shape, {QColor(0x424242), QColor(0x212121)});
    return;
  }
  // While loading, the surface keeps its idle shade even under the pointer.
  const bool active = (s.pressed || s.hovered) && !s.loading;
  auto [colors, stops] = backgroundGradient(active ? 400 : 300);
  paintVertical(painter, rect, m_options.shape, colors, stops);
}

void PrimaryButton::paintSheen(QPainter& painter, const QRectF& rect, const States& s) const {
  if (s.disabled || s.loading) return;
  // Pressed is tested first because a pressed button is usually hovered too; its sheen is
  // stronger, starting at 0.3 white instead of 0.2.
  if (s.pressed) {
    paintVertical(painter, rect, m_options.shape,
                  {withOpacity(Qt::white, 0.3), withOpacity(Qt::white, 0.1)});
  } else if (s.hovered) {
    paintVertical(painter, rect, m_options.shape,
                  {withOpacity(Qt::white, 0.2), withOpacity(Qt::white, 0.05)});
  }
}

QColor PrimaryButton::labelColor(const States& s) const {
  // A colour in the text style wins over the disabled grey as well.
  if (m_options.textStyle && m_options.textStyle->color) return *m_options.textStyle->color;
  if (s.disabled) return kDisabledLabel;
  return m_options.foregroundColor.value_or(ThemeProvider::colorSchemeOf(this).onPrimary);
}

}  // namespace meridale
