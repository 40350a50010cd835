/*
 * Supplies content, surface and label colour for a translucent button that has two layouts, chosen
 * by whether the label is empty. The options are stored before the base receives the common part,
 * because the other methods read them on each call.
 */
#include "app/ui/elements/secondary_button.h"

#include "app/ui/theme/theme_provider.h"

namespace meridale {

SecondaryButton::SecondaryButton(Options options, QWidget* parent) : ButtonBase(parent) {
  setOptions(std::move(options));
}

void SecondaryButton::setOptions(Options options) {
  m_options = std::move(options);
  setToolTip(m_options.tooltip);
  setCommonOptions(m_options);
}

ButtonBase::Content SecondaryButton::content() const {
  const ButtonMetrics m = metrics();
  // Decided by the label alone. It selects the icon size, spinner inset, padding and minimum size
  // below, so these change together.
  const bool iconOnly = m_options.label.isEmpty();
  Content c;
  c.label = m_options.label;
  c.icon = m_options.icon;
  c.iconSize = c.spinnerBox = iconOnly ? m.iconSize : m.iconSizeWithLabel;
  c.spinnerInset = iconOnly ? 4 : 2;
  c.spinnerColor = m_options.color.value_or(withOpacity(Qt::white, 0.7));
  // Without a label the padding is zero unless insets are given, and the minimum size makes the
  // button's area instead.
  c.padding = m_options.insets.value_or(iconOnly ? QMargins() : m.padding);
  if (iconOnly) c.minimumSize = m_options.iconOnlySize.value_or(m.iconButtonSize);
  c.font = labelFont(m_options.textStyle);
  c.alignment = m_options.mainAxisAlignment;
  c.fillWidth = m_options.fillWidth;
  return c;
}

void SecondaryButton::paintSurface(QPainter& painter, const QRectF& rect, const States& s) const {
  const QColor on = ThemeProvider::colorSchemeOf(this).onSurface;
  if (s.disabled) {
    paintVertical(painter, rect, {}, {withOpacity(Qt::white, 0.08), withOpacity(Qt::white, 0.04)});
  } else if (s.pressed && !s.loading) {
    paintVertical(painter, rect, {}, {withOpacity(on, 0.2), withOpacity(on, 0.05)});
  } else {
    paintVertical(painter, rect, {}, {withOpacity(on, 0.15), withOpacity(on, 0.05)});
  }
}

QColor SecondaryButton::labelColor(const States& s) const {
  // Takes precedence over the disabled grey too.
  if (m_options.textStyle && m_options.textStyle->color) return *m_options.textStyle->color;
  if (s.disabled) return QColor(0x424242);
  return m_options.color.value_or(ThemeProvider::colorSchemeOf(this).onSurface);
}

}  // namespace meridale
