/*
 * Styles a line edit in three parts: a style sheet for the box and text colours, the palette for
 * the placeholder colours, and a font built from the theme's medium body style.
 */
#include "app/ui/location_selector/location_field_style.h"

namespace meridale {

void applyLocationFieldStyle(QLineEdit* edit, const AppTheme& theme, double radius,
                             std::optional<QColor> fill) {
  // Colours go into the style sheet as HexArgb so that a translucent fill keeps its alpha, which
  // the default form of name() leaves out.
  const QColor background = fill.value_or(theme.textField.fill);
  // Disabled, the text takes the theme's disabled colour, as the other disabled fields do.
  edit->setStyleSheet(
      QStringLiteral("QLineEdit { background: %1; border: none; "
                     "border-radius: %2px; padding: 0 8px; color: %3; } "
                     "QLineEdit:disabled { color: %4; }")
          .arg(background.name(QColor::HexArgb))
          .arg(radius)
          .arg(theme.colors.onSurface.name(QColor::HexArgb), theme.disabled.name(QColor::HexArgb)));
  QPalette palette = edit->palette();
  palette.setColor(QPalette::PlaceholderText, theme.textField.hint);
  palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, theme.disabled);
  edit->setPalette(palette);
  // A copy, so the size set here does not reach the theme.
  AppTheme::TextStyle text = theme.bodyMedium;
  text.size = 16;
  edit->setFont(text.font(theme.fontFamily));
}

}  // namespace meridale
