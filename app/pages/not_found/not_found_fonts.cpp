/*
 * Makes the not-found page's fonts, sized in pixels, and registers extra font files the first time
 * a wordmark font is requested.
 */
#include "app/pages/not_found/not_found_fonts.h"

#include <QFontDatabase>
#include <cmath>

#include "app/pages/onboarding/wordmark_font.h"
#include "app/ui/theme/app_theme.h"

namespace meridale {

namespace {

constexpr const char* kStandInFaces[] = {
    "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-SemiBold.otf",
    "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf",
    "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Black.otf",
};

// The static initialiser runs once per process, however many fonts are made. A file that cannot be
// loaded is passed over, as the result is not looked at.
void registerStandInFaces() {
  static const bool registered = [] {
    // Whether or not the system already lists a face, registering it again is harmless.
    for (const char* file : kStandInFaces) QFontDatabase::addApplicationFont(file);
    return true;
  }();
  Q_UNUSED(registered);
}

}  // namespace

QFont notFoundWordmarkFont(double pixelSize, int weight) {
  QFont font = wordmarkFont(pixelSize);
  registerStandInFaces();
  font.setWeight(fontWeightForAxis(weight));
  return font;
}

QFont notFoundBodyFont(const QString& family, double pixelSize) {
  QFont font(family);
  // A pixel size must be above zero, so 0.3, which rounds to 0, becomes 1.
  font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  return font;
}

}  // namespace meridale
