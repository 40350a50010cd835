/*
 * Turns the options of a text link into the content and the colours that the button base asks for.
 * Setting options stores them first, since the content and colour methods read them on each call,
 * and then hands the common part to the base.
 */
#include "app/ui/elements/link_button.h"

#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
const QColor kDisabled(0x616161);
}  // namespace

LinkButton::LinkButton(Options options, QWidget* parent) : ButtonBase(parent) {
  setOptions(std::move(options));
}

void LinkButton::setOptions(Options options) {
  // Read before the assignment overwrites it, so that the old and the new label can be handed over
  // together.
  QWidget* previousRichLabel = m_options.richLabel;
  m_options = std::move(options);
  adoptRichLabel(previousRichLabel, m_options.richLabel);
  setCommonOptions(m_options);
}

ButtonBase::Content LinkButton::content() const {
  const ButtonMetrics m = metrics();
  Content c;
  c.label = m_options.label;
  c.richLabel = m_options.richLabel;
  c.icon = m_options.icon;
  c.iconAtEnd = m_options.iconAtEnd;
  c.iconSize = c.spinnerBox = m.iconSizeWithLabel;
  c.spinnerColor = withOpacity(Qt::white, 0.7);
  c.padding = m_options.insets.value_or(m.padding);
  c.font = labelFont(m_options.textStyle);
  return c;
}

QColor LinkButton::labelColor(const States& s) const {
  // A colour in the text style beats every state, even disabled; the icon does not consult it.
  if (m_options.textStyle && m_options.textStyle->color) return *m_options.textStyle->color;
  if (s.disabled) return kDisabled;
  const ColorScheme& scheme = ThemeProvider::colorSchemeOf(this);
  if (s.hovered || s.pressed) return scheme.primary;
  return m_options.color.value_or(scheme.onSurface);
}

QColor LinkButton::iconColor(const States& s) const {
  if (s.disabled) return kDisabled;
  const ColorScheme& scheme = ThemeProvider::colorSchemeOf(this);
  if (s.hovered) return scheme.primary;
  return m_options.color.value_or(scheme.onSurface);
}

}  // namespace meridale
