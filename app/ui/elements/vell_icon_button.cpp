/*
 * Builds an icon button from a glyph inside a tappable well, and a variant for app bars that
 * derives its look from the theme. The plain button pushes every option into the icon, the content
 * margins and the well each time options are set. The bar variant keeps its own smaller set of
 * options and translates them again whenever it is shown, so theme colours are fetched anew.
 */
#include "app/ui/elements/vell_icon_button.h"

#include <QHBoxLayout>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

const QColor kDisabledIcon = withOpacity(QColor(0x9E9E9E), 0.5);

WellDecoration iconDecoration(const std::optional<WellDecoration>& given) {
  if (!given) {
    WellDecoration plain;
    plain.radii = allCorners(16);
    return plain;
  }
  // A shape decoration passes through untouched, with its own radii; a box gets the default radius
  // of 16 only when it names none.
  if (given->kind == WellDecoration::Kind::shape) return *given;
  WellDecoration box = *given;
  if (!box.radii) box.radii = allCorners(16);
  return box;
}

}  // namespace

VellIconButton::VellIconButton(Options options, QWidget* parent) : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_content = new QWidget;
  auto* row = new QHBoxLayout(m_content);
  m_icon = new KitIcon(options.icon, 20);
  row->addWidget(m_icon, 0, Qt::AlignCenter);
  m_well = new VellWell(m_content, {}, this);
  outer->addWidget(m_well);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Needs the icon, content and well from above, and fills in the well's options, which were empty
  // until now.
  setOptions(std::move(options));
}

void VellIconButton::setOptions(Options options) {
  m_options = std::move(options);
  const ColorScheme& scheme = ThemeProvider::colorSchemeOf(this);
  m_icon->setGlyph(m_options.icon);
  // Without a handler the icon turns grey, even if an icon colour was given.
  m_icon->setColor(m_options.onPressed ? m_options.iconColor.value_or(scheme.onSurface)
                                       : kDisabledIcon);
  m_icon->setIconSize(m_options.iconSize.value_or(20));
  // By default 10 + 20 + 10 makes the content 40 by 40.
  m_content->layout()->setContentsMargins(m_options.insets.value_or(QMargins(10, 10, 10, 10)));

  VellWell::Options well;
  well.onTap = m_options.onPressed;
  well.tooltip = m_options.tooltip;
  well.selected = m_options.selected;
  well.color = m_options.backgroundColor;
  // One highlight colour serves all four interaction states of the well.
  well.hoverColor = well.pressedColor = well.focusColor = well.overlayColor =
      m_options.highlightColor;
  well.decoration = iconDecoration(m_options.decoration);
  m_well->setOptions(std::move(well));
  // An icon has no words of its own: screen readers name the button by its tooltip.
  m_well->setAccessibleName(m_options.tooltip);
}

AppBarButton::AppBarButton(Options options, QWidget* parent)
    : VellIconButton(VellIconButton::Options{}, parent) {
  setOptions(std::move(options));
}

void AppBarButton::setOptions(Options options) {
  // Copied before the move below empties the parameter; showEvent() translates this copy again.
  m_barOptions = options;
  VellIconButton::setOptions(iconOptions(std::move(options)));
}

void AppBarButton::showEvent(QShowEvent* event) {
  VellIconButton::showEvent(event);
  // Made before it joined its bar, it took the colours of no theme: those of the bar's now.
  VellIconButton::setOptions(iconOptions(m_barOptions));
}

// Takes its argument by value so that it can move the parts out while the stored options stay
// whole.
VellIconButton::Options AppBarButton::iconOptions(Options options) const {
  const QColor on = ThemeProvider::colorSchemeOf(this).onSurface;
  VellIconButton::Options o;
  o.icon = std::move(options.icon);
  o.onPressed = std::move(options.onPressed);
  o.tooltip = std::move(options.tooltip);
  o.decoration = std::move(options.decoration);
  o.iconSize = 20;
  o.iconColor = on;
  // The highlight is the icon's own colour at a tenth of full opacity, so both follow the theme
  // together.
  o.highlightColor = withOpacity(on, 0.1);
  return o;
}

}  // namespace meridale
