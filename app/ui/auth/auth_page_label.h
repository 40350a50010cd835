#pragma once

#include <QString>

#include "app/ui/theme/app_theme.h"

class QLabel;

namespace meridale {

/// A wrapping label of plain text in `style` and the theme's on-surface colour: the titles and
/// prose of the password-recovery pages. `name` becomes its object name.
QLabel* authPageLabel(const QString& text, const AppTheme::TextStyle& style, const AppTheme& theme,
                      const char* name);

}  // namespace meridale
