/*
 * Makes the bold wordmark font, mapping its family to a substitute on first use, and splits a name
 * over two lines.
 */
#include "app/pages/onboarding/wordmark_font.h"

#include <QFontDatabase>

namespace meridale {

namespace {

constexpr const char* kStandInFamily = "League Spartan";
constexpr const char* kStandInFile =
    "/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf";

void registerWordmarkFamily() {
  // The static's initialiser runs once, at the first call; the font file is loaded only when the
  // family is not installed.
  static const bool registered = [] {
    if (!QFontDatabase::hasFamily(kStandInFamily)) QFontDatabase::addApplicationFont(kStandInFile);
    QFont::insertSubstitution(kWordmarkFamily, kStandInFamily);
    return true;
  }();
  Q_UNUSED(registered);
}

}  // namespace

QFont wordmarkFont(double pixelSize) {
  registerWordmarkFamily();
  QFont font(kWordmarkFamily);
  // Qt needs a pixel size above 0, hence the floor of 1.
  font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  font.setWeight(QFont::Bold);
  return font;
}

QString twoLineWordmark(const QString& name) {
  if (name.size() < 2 || name.contains('\n')) return name;
  // Rounding up gives the first line the odd letter: 7 letters split into 4 and 3.
  const int middle = int((name.size() + 1) / 2);
  return name.left(middle) + "\n" + name.mid(middle);
}

}  // namespace meridale
