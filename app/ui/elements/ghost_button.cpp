/*
 * Paints a button that is bare at rest and gets a gradient while hovered or pressed. The options
 * go to the base class, which asks back through the overrides for the content row, the surface
 * under it, the sheen over it and the label colour. An empty label switches the row to icon-only
 * sizes.
 */
#include "app/ui/elements/ghost_button.h"

#include "app/ui/theme/theme_provider.h"

namespace meridale {

GhostButton::GhostButton(Options options, QWidget* parent) : ButtonBase(parent) {
  setOptions(std::move(options));
}

void GhostButton::setOptions(Options options) {
  m_options = std::move(options);
  // `m_options` must be stored before this call, which refreshes the button from `content()`, and
  // that reads `m_options`.
  setCommonOptions(m_options);
}

ButtonBase::Content GhostButton::content() const {
  const ButtonMetrics m = metrics();
  const bool iconOnly = m_options.label.isEmpty();
  Content c;
  c.label = m_options.label;
  c.icon = m_options.icon;
  c.iconAtEnd = m_options.iconAtEnd;
  c.iconSize = c.spinnerBox = iconOnly ? m.iconSize : m.iconSizeWithLabel;
  // On mobile the spinner comes to 24 - 4 = 20 when icon-only and 20 - 2 = 18 beside a label.
  c.spinnerInset = iconOnly ? 4 : 2;
  c.spinnerColor = withOpacity(Qt::white, 0.7);
  c.padding = iconOnly ? QMargins() : m.padding;
  if (iconOnly) c.minimumSize = m.iconButtonSize;
  c.font = labelFont(std::nullopt);
  c.alignment = m_options.mainAxisAlignment;
  c.fillWidth = m_options.fillWidth;
  return c;
}

void GhostButton::paintSurface(QPainter& painter, const QRectF& rect, const States& s) const {
  if (s.disabled || s.loading) return;
  const QColor on = ThemeProvider::colorSchemeOf(this).onSurface;
  if (s.pressed) {
    paintVertical(painter, rect, m_options.shape,
                  {withOpacity(Qt::white, 0.25), withOpacity(Qt::white, 0.1)});
  } else if (s.hovered) {
    paintVertical(painter, rect, m_options.shape, {withOpacity(on, 0.1), withOpacity(on, 0.05)});
  }
}

void GhostButton::paintSheen(QPainter& painter, const QRectF& rect, const States& s) const {
  if (s.disabled || s.loading || s.pressed || !s.hovered) return;
  paintVertical(painter, rect, m_options.shape,
                {withOpacity(Qt::white, 0.1), withOpacity(Qt::white, 0.05)});
}

QColor GhostButton::labelColor(const States& s) const {
  if (m_options.color) return *m_options.color;
  return s.disabled ? QColor(0x616161) : ThemeProvider::colorSchemeOf(this).onSurface;
}

}  // namespace meridale
