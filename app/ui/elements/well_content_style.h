#pragma once

#include <QColor>
#include <QMargins>

class QWidget;

namespace meridale {

struct AppTheme;

// The colour of a text button's content: the theme's text-button foreground, else
// the primary colour.
QColor textButtonForeground(const AppTheme& theme);

// Gives `content` its own text style, not merged with the surroundings: `color`, the
// theme's family at 14 px and weight 600. Icons drawn from the palette follow it.
void applyWellContentStyle(QWidget* content, const QColor& color, const AppTheme& theme);

// Directional insets: start and end are mirrored by the layouts for right-to-left text.
inline QMargins insetsOf(int horizontal, int vertical) {
  return {horizontal, vertical, horizontal, vertical};
}

}  // namespace meridale
