#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "app/ui/theme/color_scheme.h"
#include "meridale_export.h"

namespace meridale {

// Everything the screens read to look right: the colour scheme, the font, the
// visual density and the styles of the shared controls. Sizes are logical pixels,
// font sizes points.
struct AppTheme {
  ColorScheme colors;
  QString fontFamily;
  // Both axes take the "visual_density" setting (-4 to 4).
  int horizontalDensity = 0;
  int verticalDensity = 0;
  bool elevationOverlays = true;
  // The theme's target platform is Android or iOS; sizes of the shared controls follow
  // the platform family of the theme, not of the machine. Off on this build.
  bool mobilePlatform = false;

  QColor pageBackground;
  QColor divider;
  QColor hover;
  QColor splash;
  bool tapRipples = true;
  QColor icon;
  double iconButtonIconSize = 24;
  double iconButtonPadding = 8;
  double scrollbarThickness = 8;

  // Roles the kit reads that keep the toolkit's defaults in both themes.
  QColor focus, disabled, badge, textButtonForeground, canvas;
  // The keyboard focus ring and the thin halo inside it: opposite inks, so the pair
  // stands out on any surface or sky.
  QColor focusRing, focusRingHalo;
  // The edge of a field drawn by its outline alone, without a fill (the home search).
  QColor fieldOutline;

  // One style of the type scale; size in logical pixels, line height a multiple of it.
  struct TextStyle {
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 1.0;
    QColor color;
    // The font of `family` at this size, weight and spacing.
    QFont font(const QString& family) const;
  };
  TextStyle titleLarge, titleMedium, titleSmall, bodyMedium, bodySmall, labelMedium;
  // The text fields' hint.
  TextStyle hint;

  struct Tooltip {
    QColor background, border, text;
    double radius = 4, fontSize = 12;
    int weight = 400;
  } tooltip;

  struct TextField {
    QColor fill, hoverFill, hint;
    double labelSize = 16, hintSize = 16;
    bool labelFloats = true;
    double paddingH = 12, paddingV = 16;
    bool superellipse = false;
    double radius = 4, gapPadding = 4;
    QColor border, disabledBorder, enabledBorder, focusedBorder, errorBorder;
    double focusedBorderWidth = 2;
  } textField;

  struct DropdownMenu {
    QColor background, border;
    double radius = 4;
  } dropdownMenu;

  struct Checkbox {
    QColor fill, border;
    double radius = 2, borderWidth = 2;
    int density = 0;
  } checkbox;
};

class SettingsBox;

// Both themes at the "visual_density" of the settings box, which must be open.
MERIDALE_EXPORT AppTheme getDarkTheme(const SettingsBox& settings);
AppTheme getLightTheme(const SettingsBox& settings);

// The dark theme (the default) with the given visual density.
MERIDALE_EXPORT AppTheme getDarkTheme(int visualDensity);
// The light theme with the given visual density.
AppTheme getLightTheme(int visualDensity);

// The QFont weight for a "wght" axis value (500 medium, 600 demi-bold …), to the
// nearest hundred; Qt 6.4 cannot set the axis itself.
QFont::Weight fontWeightForAxis(int wght);

// A colour at opacity `opacity` (its alpha replaced, not multiplied).
QColor withOpacity(QColor color, double opacity);

}  // namespace meridale
