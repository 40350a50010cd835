/*
 * Builds the dark and the light theme as plain values. Each starts from a copy of a colour scheme
 * generated from a fixed seed, replaces some roles, passes the scheme to baseTheme for the parts
 * both themes share, and then fills in its own control styles. The order matters, because
 * baseTheme copies colours out of the scheme when it is called and the hint style copies from the
 * finished text field. The overloads that take settings only look up the density and forward it.
 */
#include "app/ui/theme/app_theme.h"

#include <QColorSpace>
#include <QColorTransform>
#include <algorithm>
#include <cmath>

#include "app/settings_boxes/settings_box.h"

namespace meridale {

namespace {

// The product's system font is not on Linux; Inter is the closest open one.
constexpr auto kFontFamily = "Inter";
constexpr QRgb kLightSeed = 0xffff9544;
constexpr QRgb kOnPrimary = 0xff121212;
// The dark seed is a Display P3 colour: the generator reads its components as
// 8-bit values; the screens paint it converted to sRGB.
constexpr double kDarkSeedP3[3] = {0.924202, 0.594588, 0.200702};

QRgb darkSeedComponents() {
  // Scales 0 to 1 up to 0 to 255 and rounds: 0.924202 gives 236, 0.594588 gives 152 and 0.200702
  // gives 51, so the seed is (236, 152, 51).
  auto byte = [](double v) { return int(std::lround(v * 255.0)); };
  return qRgb(byte(kDarkSeedP3[0]), byte(kDarkSeedP3[1]), byte(kDarkSeedP3[2]));
}

// The seeds are fixed and their tonal palettes costly to build, while start-up asks for the
// themes several times: each scheme is built once.
const ColorScheme& darkSeedScheme() {
  // Asks for a dark scheme at contrast 1.0, the high end of the scale. Callers get a reference to
  // the one shared object and have to copy it before changing a role.
  static const ColorScheme scheme = ColorScheme::fromSeedNeutral(darkSeedComponents(), true, 1.0);
  return scheme;
}

const ColorScheme& lightSeedScheme() {
  static const ColorScheme scheme = ColorScheme::fromSeedNeutral(kLightSeed, false, 0.0);
  return scheme;
}

QColor darkPrimaryInSrgb() {
  const QColorTransform toSrgb =
      QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb);
  const QColor p3 = QColor::fromRgbF(kDarkSeedP3[0], kDarkSeedP3[1], kDarkSeedP3[2]);
  const QColor srgb = toSrgb.map(p3);
  // Display P3 is wider than sRGB, so a converted component can fall below 0 or above 1; clamping
  // brings it back to the nearest value sRGB can hold.
  return QColor::fromRgbF(std::clamp(srgb.redF(), 0.0f, 1.0f),
                          std::clamp(srgb.greenF(), 0.0f, 1.0f),
                          std::clamp(srgb.blueF(), 0.0f, 1.0f))
      .toRgb();
}

AppTheme baseTheme(const ColorScheme& colors, int visualDensity) {
  AppTheme t;
  t.colors = colors;
  t.fontFamily = kFontFamily;
  t.horizontalDensity = t.verticalDensity = visualDensity;
  t.elevationOverlays = true;
  const QColor ink = colors.dark ? Qt::white : Qt::black;
  t.focus = withOpacity(ink, 0.12);
  t.focusRing = ink;
  t.focusRingHalo = colors.dark ? QColor(Qt::black) : QColor(Qt::white);
  t.disabled = withOpacity(ink, 0.38);
  t.badge = colors.error;
  t.textButtonForeground = colors.primary;
  t.canvas = colors.surface;
  // The 2021 type scale, every style in the on-surface colour.
  const auto style = [&](double size, int weight, double spacing, double lineHeightPx) {
    // The line height comes in pixels but is stored as a multiple of the size: 28 over 22 makes
    // about 1.27 for titleLarge. The colour is copied, so a later change of onSurface does not
    // reach the styles.
    return AppTheme::TextStyle{size, weight, spacing, lineHeightPx / size, colors.onSurface};
  };
  t.titleLarge = style(22, 400, 0.0, 28);
  t.titleMedium = style(16, 500, 0.15, 24);
  t.titleSmall = style(14, 500, 0.1, 20);
  t.bodyMedium = style(14, 400, 0.25, 20);
  t.bodySmall = style(12, 400, 0.4, 16);
  t.labelMedium = style(12, 500, 0.5, 16);
  return t;
}

// The hint takes the text field's hint colour and size over the body-large style.
void setHintStyle(AppTheme& t) {
  // 24 pixels of line height become 24 / 14, about 1.71, in the dark theme and 24 / 15 = 1.6 in
  // the light one. Called before the text field is filled in, this would copy the default size of
  // 16 and an unset colour.
  t.hint = {t.textField.hintSize, 400, 0.5, 24.0 / t.textField.hintSize, t.textField.hint};
}

}  // namespace

QFont AppTheme::TextStyle::font(const QString& family) const {
  QFont f(family);
  // QFont takes a whole pixel size above 0, so the size is rounded and held at 1 or more. QFont
  // has no line height, so whoever lays out the text must apply that separately.
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(fontWeightForAxis(weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

QFont::Weight fontWeightForAxis(int wght) {
  static constexpr QFont::Weight kWeights[] = {QFont::Thin,   QFont::ExtraLight, QFont::Light,
                                               QFont::Normal, QFont::Medium,     QFont::DemiBold,
                                               QFont::Bold,   QFont::ExtraBold,  QFont::Black};
  // The table starts at 100, hence the minus one: 500 gives index 4, Medium, and 450 rounds up to
  // the same. The clamp keeps other values inside the table, so 0 gives Thin and 1000 gives Black.
  const int index = std::clamp(int(std::lround(wght / 100.0)) - 1, 0, 8);
  return kWeights[index];
}

QColor withOpacity(QColor color, double opacity) {
  color.setAlphaF(float(opacity));
  return color;
}

AppTheme getDarkTheme(int visualDensity) {
  ColorScheme c = darkSeedScheme();
  c.primary = darkPrimaryInSrgb();
  c.onPrimary = QColor(kOnPrimary);
  // Roles set by hand, each reached through a pointer to member so that one loop can assign them.
  // Roles not listed, such as surfaceBright and surfaceContainerHigh, keep their generated tones.
  const struct {
    QColor ColorScheme::*role;
    QRgb value;
  } explicitRoles[] = {
      {&ColorScheme::primaryContainer, 0x2B4678},
      {&ColorScheme::onPrimaryContainer, 0xD8E2FF},
      {&ColorScheme::primaryFixed, 0xD8E2FF},
      {&ColorScheme::primaryFixedDim, 0xADC6FF},
      {&ColorScheme::onPrimaryFixed, 0x001A42},
      {&ColorScheme::onPrimaryFixedVariant, 0x2B4678},
      {&ColorScheme::secondary, 0xBFC6DC},
      {&ColorScheme::onSecondary, 0x293041},
      {&ColorScheme::secondaryContainer, 0x3F4759},
      {&ColorScheme::onSecondaryContainer, 0xDBE2F9},
      {&ColorScheme::secondaryFixed, 0xDBE2F9},
      {&ColorScheme::secondaryFixedDim, 0xBFC6DC},
      {&ColorScheme::onSecondaryFixed, 0x141B2C},
      {&ColorScheme::onSecondaryFixedVariant, 0x3F4759},
      {&ColorScheme::tertiary, 0xDEBCDF},
      {&ColorScheme::onTertiary, 0x402843},
      {&ColorScheme::tertiaryContainer, 0x583E5B},
      {&ColorScheme::onTertiaryContainer, 0xFBD7FC},
      {&ColorScheme::tertiaryFixed, 0xFBD7FC},
      {&ColorScheme::tertiaryFixedDim, 0xDEBCDF},
      {&ColorScheme::onTertiaryFixed, 0x29132D},
      {&ColorScheme::onTertiaryFixedVariant, 0x583E5B},
      {&ColorScheme::error, 0xFFB4AB},
      {&ColorScheme::onError, 0x690005},
      {&ColorScheme::errorContainer, 0x93000A},
      {&ColorScheme::onErrorContainer, 0xFFDAD6},
      {&ColorScheme::surface, 0x111111},
      {&ColorScheme::onSurface, 0xFFFFFF},
      {&ColorScheme::surfaceContainer, 0x202020},
      {&ColorScheme::onSurfaceVariant, 0xC4C6D0},
      {&ColorScheme::outline, 0x899294},
      {&ColorScheme::outlineVariant, 0x3F484A},
      {&ColorScheme::inverseSurface, 0xDEE3E5},
      {&ColorScheme::onInverseSurface, 0x2F3036},
      {&ColorScheme::inversePrimary, 0x006874},
      {&ColorScheme::scrim, 0x000000},
      {&ColorScheme::shadow, 0x000000},
  };
  for (const auto& r : explicitRoles) c.*r.role = QColor(QRgb(0xff000000 | r.value));

  // Has to follow the overrides: baseTheme copies primary, error, surface and onSurface into the
  // theme and would otherwise pick up the generated ones.
  AppTheme t = baseTheme(c, visualDensity);
  const QColor on = c.onSurface;
  t.pageBackground = QColor(0x0A0A0A);
  t.divider = withOpacity(on, 0.10);
  t.hover = t.splash = withOpacity(on, 0.05);
  t.tapRipples = false;
  t.icon = on;
  t.iconButtonIconSize = 20;
  t.iconButtonPadding = 8;
  t.scrollbarThickness = 4;
  // Filled by position: background, border, text, radius 8, font size 13, weight 600. Reordering
  // the fields of Tooltip would shift these values; the dropdown and checkbox below depend on
  // field order in the same way.
  t.tooltip = {c.surfaceContainer, withOpacity(on, 0.05), on, 8, 13, 600};
  t.fieldOutline = withOpacity(on, 0.15);
  auto& f = t.textField;
  f.fill = withOpacity(on, 0.03);
  f.hoverFill = withOpacity(on, 0.05);
  f.hint = withOpacity(on, 0.50);
  f.labelSize = f.hintSize = 14;
  f.labelFloats = false;
  f.paddingH = 12;
  f.paddingV = 10;
  f.superellipse = true;
  f.radius = 12;
  f.gapPadding = 4;
  f.border = f.disabledBorder = withOpacity(on, 0.10);
  f.enabledBorder = withOpacity(on, 0.15);
  f.focusedBorder = c.primary;
  f.errorBorder = c.error;
  f.focusedBorderWidth = 1;
  setHintStyle(t);
  t.dropdownMenu = {c.surfaceContainer, withOpacity(on, 0.07), 16};
  t.checkbox = {Qt::transparent, withOpacity(on, 0.50), 6, 1.5, -4};
  return t;
}

AppTheme getLightTheme(int visualDensity) {
  ColorScheme c = lightSeedScheme();
  // The generator takes only the hue of the seed and puts primary at tone 40 with white on it;
  // here the seed itself is shown, with a near-black ink on it.
  c.primary = QColor(kLightSeed);
  c.onPrimary = QColor(kOnPrimary);
  AppTheme t = baseTheme(c, visualDensity);
  const QColor on = c.onSurface;
  // The toolkit's light defaults, except the text fields.
  t.pageBackground = c.surface;
  t.divider = c.outlineVariant;
  t.hover = withOpacity(on, 0.08);
  t.splash = withOpacity(on, 0.12);
  t.icon = c.onSurfaceVariant;
  t.tooltip = {withOpacity(c.inverseSurface, 0.9), Qt::transparent, c.onInverseSurface, 4, 12, 400};
  // Opaque: a faint ink would vanish on the light page; the scheme's outline keeps 3:1.
  t.fieldOutline = c.outline;
  // labelSize and superellipse are not set for this theme, so they keep the struct's 16 and false,
  // where the dark theme has 14 and true.
  auto& f = t.textField;
  f.fill = withOpacity(on, 0.05);
  f.hoverFill = withOpacity(on, 0.08);
  f.hint = withOpacity(on, 0.50);
  f.hintSize = 15;
  f.labelFloats = true;
  f.paddingH = 16;
  f.paddingV = 8;
  f.radius = 4;
  f.gapPadding = 4;
  f.border = f.disabledBorder = withOpacity(on, 0.10);
  f.enabledBorder = withOpacity(on, 0.15);
  f.focusedBorder = c.primary;
  f.errorBorder = c.error;
  f.focusedBorderWidth = 1.5;
  setHintStyle(t);
  t.dropdownMenu = {c.surfaceContainer, Qt::transparent, 4};
  t.checkbox = {Qt::transparent, c.onSurfaceVariant, 2, 2, 0};
  return t;
}

namespace {
int visualDensityOf(const SettingsBox& settings) {
  // A box without a stored density gives 0. The value is read at each call, so a theme already
  // built does not follow a later change.
  return int(settings.get(SettingsBox::kVisualDensity).value_or(0));
}
}  // namespace

AppTheme getDarkTheme(const SettingsBox& settings) {
  return getDarkTheme(visualDensityOf(settings));
}

AppTheme getLightTheme(const SettingsBox& settings) {
  return getLightTheme(visualDensityOf(settings));
}

}  // namespace meridale
