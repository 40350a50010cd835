/*
 * Looks up what the backdrop draws on an onboarding route: the hour of the sky, the colour of the
 * sun and the square it fills. Each lookup compares the whole path, so a path with a query or a
 * trailing slash falls to the last return like an unknown route. The results depend on the
 * arguments alone, and the two converted colours are cached on first use.
 */
#include "app/pages/onboarding/sky_shell_layout.h"

#include <QColorSpace>
#include <QColorTransform>
#include <algorithm>

#include "app/routing/app_routes.h"

namespace meridale {

namespace {

bool isAny(const QString& path, std::initializer_list<const char*> paths) {
  return std::any_of(paths.begin(), paths.end(), [&](const char* p) { return path == p; });
}

// Display P3 shares sRGB's white point, so white stays (255, 255, 255); the pale yellow
// 0xFFFFFEB0 read as P3 is (255, 254, 176) in P3 and about (255, 254, 166) in sRGB, its red
// just past the sRGB gamut and clipped.
QColor fromDisplayP3(QRgb rgb) {
  static const QColorTransform toSrgb =
      QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb);
  return toSrgb.map(QColor(rgb));
}

// Qt's y grows downwards: in a window 400 wide, centre (200, -600) with side 800 spans y from
// -1000 to -200, so the waiting sun ends 200 above the window.
QRectF square(QPointF centre, double side) {
  return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

}  // namespace

QColor sunWhite() {
  static const QColor white = fromDisplayP3(0xFFFFFFFF);
  return white;
}

QColor sunPaleYellow() {
  static const QColor paleYellow = fromDisplayP3(0xFFFFFEB0);
  return paleYellow;
}

int skyHourFor(const QString& path, bool accessibilityAlt) {
  if (isAny(path, {kWelcomeLocation, kInternetRequiredLocation, kVerifyEmailLocation,
                   onboarding_routes::kSkipRegistration}))
    return 12;
  if (path == onboarding_routes::kAccessibility) return accessibilityAlt ? 17 : 15;
  if (path == kSignInLocation) return 17;
  // Setup, demo and migrate share this evening hour with unlisted paths.
  return 20;
}

QColor getTargetColor(const QString& path, bool accessibilityAlt) {
  if (path == kSignInLocation) return QColor::fromRgba(kSunOrange);
  if (path == onboarding_routes::kAccessibility && accessibilityAlt)
    return QColor::fromRgba(kSunOrange);
  if (isAny(path, {kSetupLocation, kDemoLocation, onboarding_routes::kMigrate})) return sunWhite();
  return sunPaleYellow();
}

QRectF checkSun(const QString& path, bool accessibilityAlt, QSizeF size, bool initialLayout) {
  const double w = size.width();
  const double h = size.height();
  // Caps the width that scales the sun: on sign-in a window 400 wide gives side 600, one 1200 wide
  // stops at 700.
  const double narrow = std::min(w, 500.0);
  // Tested before the paths, so the route has no say until the first layout.
  if (initialLayout) return square({w / 2, -600}, 800);
  if (path == kWelcomeLocation || path == kInternetRequiredLocation)
    return square({w / 2, h + 100}, 650);
  if (path == kSignInLocation) return square({w / 2, h + 150}, narrow + 200);
  if (path == kVerifyEmailLocation) return square({w / 2, 200}, narrow + 400);
  if (path == kSetupLocation) return square({w / 2, -150}, 500);
  if (path == kDemoLocation) return square({w / 2, h + 300}, 500);
  if (path == onboarding_routes::kAccessibility)
    return accessibilityAlt ? square({w / 2, -72}, w * 1.1) : square({w / 2, -100}, w);
  if (path == onboarding_routes::kMigrate) return square({w / 2, 0}, 500);
  if (path == onboarding_routes::kSkipRegistration) return square({w / 2, 200}, narrow + 300);
  return square({w / 2, h / 2}, 150);
}

}  // namespace meridale
