/*
 * Builds a row of icon and content inside a well and derives the look of both from one set of
 * options. The widgets are made once in the constructor, and setOptions recomputes everything else
 * on each call. Whether onPressed is set decides the content colour, the surface colour and the
 * well's interactivity together.
 */
#include "app/ui/elements/vell_text_button.h"

#include <QHBoxLayout>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/elements/well_content_style.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

VellTextButton::VellTextButton(QWidget* child, Options options, QWidget* parent) : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_content = new QWidget;
  auto* row = new QHBoxLayout(m_content);
  row->setSpacing(kIconGap);
  row->addStretch();
  m_icon = new KitIcon({}, kIconSize);
  row->addWidget(m_icon);
  if (child) row->addWidget(child, 1);
  row->addStretch();
  m_well = new VellWell(m_content, {}, this);
  outer->addWidget(m_well);
  setOptions(std::move(options));
}

void VellTextButton::setOptions(Options options) {
  m_options = std::move(options);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const bool enabled = bool(m_options.onPressed);
  const QColor foreground = enabled
                                ? m_options.foregroundColor.value_or(textButtonForeground(theme))
                                : theme.colors.surface;
  applyWellContentStyle(m_content, foreground, theme);
  m_icon->setGlyph(m_options.icon);
  m_icon->setIconSize(m_options.iconSize);
  // The row layout skips a hidden widget, so a button without a glyph keeps neither the icon's
  // width nor the gap of 4.
  m_icon->setVisible(!m_options.icon.isEmpty());
  m_content->layout()->setContentsMargins(m_options.insets);

  WellDecoration base;
  // The radii go in as a base that the decoration may override: borderRadius 8 with a decoration
  // that sets just a border gives 8, while a decoration with radii of 4 gives 4.
  base.radii = m_options.borderRadius.value_or(allCorners(16));
  VellWell::Options well;
  well.onTap = m_options.onPressed;
  well.borderRadius = allCorners(16);
  // An enabled button without a background colour passes none on, so the well fills with the bare
  // state colour and is transparent at rest.
  well.color = enabled ? m_options.backgroundColor : std::optional<QColor>(theme.disabled);
  well.overlayColor = m_options.highlightColor;
  well.decoration = m_options.decoration && m_options.decoration->kind == WellDecoration::Kind::box
                        ? m_options.decoration->mergedOver(base)
                        : base;
  m_well->setOptions(std::move(well));
}

}  // namespace meridale
