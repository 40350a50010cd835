#pragma once

#include <QColor>
#include <QLineEdit>
#include <optional>

#include "app/ui/theme/app_theme.h"

namespace meridale {

/// Gives a line edit the theme's filled text-field look: the fill (or `fill`), rounded
/// corners, no frame, the on-surface text and the theme's hint colour; disabled, its text and
/// hint take the theme's disabled colour.
void applyLocationFieldStyle(QLineEdit* edit, const AppTheme& theme, double radius,
                             std::optional<QColor> fill = std::nullopt);

}  // namespace meridale
