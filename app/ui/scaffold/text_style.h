#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/letter_spacing.h"

namespace meridale {

/// Makes `color` the text colour of `widget` and of the labels and palette-drawn icons below
/// it that keep their parent's palette.
inline void applyTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, color);
  widget->setPalette(palette);
}

/// Gives `widget` the font of `style` in `family` and, when the style has one, its colour as
/// the text colour, so labels and palette-drawn icons below it take both. A label's text that
/// spacing would cut apart (Arabic, the Indic scripts) keeps its natural spacing.
inline void applyTextStyle(QWidget* widget, const AppTheme::TextStyle& style,
                           const QString& family) {
  widget->setFont(style.font(family));
  if (auto* label = qobject_cast<QLabel*>(widget)) fitFontToScript(label);
  if (style.color.isValid()) applyTextColor(widget, style.color);
}

}  // namespace meridale
