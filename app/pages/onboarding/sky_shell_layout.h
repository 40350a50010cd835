#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace meridale {

/// Onboarding route paths the backdrop tells apart.
namespace onboarding_routes {
inline constexpr const char* kAccessibility = "/accessibility";
inline constexpr const char* kSkipRegistration = "/skip-registration";
inline constexpr const char* kMigrate = "/migrate";
}  // namespace onboarding_routes

/// The sun's orange on "/sign-in" and on the alternative "/accessibility".
inline constexpr QRgb kSunOrange = 0xFFFF9544;

/// Local hour (0 to 23) of the backdrop's sky on the route `fullPath`.
int skyHourFor(const QString& fullPath, bool accessibilityAlt);

/// The sun's colour on the route `fullPath`, in sRGB.
QColor getTargetColor(const QString& fullPath, bool accessibilityAlt);

/// Where the sun is drawn in a window of `size`: a square of the route's side centred on the
/// route's point. Until the first layout (`initialLayout`) it waits large, above the window.
QRectF checkSun(const QString& fullPath, bool accessibilityAlt, QSizeF size, bool initialLayout);

/// The white and pale yellow the sun shows, taken as Display P3 and converted to sRGB once.
QColor sunWhite();
QColor sunPaleYellow();

}  // namespace meridale
