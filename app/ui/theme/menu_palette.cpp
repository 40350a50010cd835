/*
 * Overwrites the background, text and highlight roles in a copy of the menu's palette and sets it
 * back, leaving the other roles as they were.
 */
#include "app/ui/theme/menu_palette.h"

#include <QMenu>

#include "app/ui/theme/color_scheme.h"

namespace meridale {

void applyMenuPalette(QMenu* menu, const ColorScheme& colors) {
  QPalette palette = menu->palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    palette.setColor(role, colors.surfaceContainerHigh);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, colors.onSurface);
  palette.setColor(QPalette::Highlight, colors.surfaceContainerHighest);
  palette.setColor(QPalette::HighlightedText, colors.onSurface);
  QColor faded = colors.onSurface;
  faded.setAlphaF(0.38);
  // setColor without a group writes all groups, Disabled included, so the faded text must be set
  // after the loops above.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, faded);
  menu->setPalette(palette);
}

}  // namespace meridale
