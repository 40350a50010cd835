/*
 * Supplies the text colour, palette and font that the buttons give to the content of their wells.
 */
#include "app/ui/elements/well_content_style.h"

#include <QWidget>

#include "app/ui/theme/app_theme.h"

namespace meridale {

QColor textButtonForeground(const AppTheme& theme) {
  return theme.textButtonForeground.isValid() ? theme.textButtonForeground : theme.colors.primary;
}

void applyWellContentStyle(QWidget* content, const QColor& color, const AppTheme& theme) {
  QPalette palette = content->palette();
  // Setting a role without naming a colour group covers active, inactive and disabled alike, so
  // the content keeps this colour in each state.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, color);
  content->setPalette(palette);
  QFont font(theme.fontFamily);
  font.setPixelSize(14);
  font.setWeight(fontWeightForAxis(600));
  content->setFont(font);
}

}  // namespace meridale
