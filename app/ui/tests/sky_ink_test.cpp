#include "app/ui/sky/sky_ink.h"

#include <gtest/gtest.h>

#include "app/ui/sky/sky_phase.h"
#include "app/ui/theme/app_theme.h"

namespace meridale {
namespace {

// The weakest contrast of `ink` at `opacity` over the sky's upper half, behind a card's header.
double weakestOverSky(const QColor& ink, const SkyGradient& sky, double opacity) {
  double weakest = 21;
  for (int i = 0; i < 3; ++i) {
    const QColor behind = sky.colors()[i].toQColor();
    weakest =
        std::min(weakest, contrastRatio(composedOver(withOpacity(ink, opacity), behind), behind));
  }
  return weakest;
}

TEST(SkyInkTest, ContrastRatioIsWcags) {
  EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
  EXPECT_NEAR(contrastRatio(Qt::red, Qt::red), 1.0, 1e-9);
  EXPECT_EQ(composedOver(withOpacity(Qt::white, 0.5), Qt::black).red(), 128);
}

TEST(SkyInkTest, TextOverTheNightSkyReadsInTheLightTheme) {
  const ColorScheme light = getLightTheme(0).colors;
  const ColorScheme dark = getDarkTheme(0).colors;
  // The light theme's own dark ink vanishes on the night sky.
  const SkyGradient& night = gradient(SkyPhase::night);
  ASSERT_LT(weakestOverSky(light.onSurface, night, 0.85), 2.0);
  for (const SkyPhase phase : kSkyPhases) {
    SCOPED_TRACE(int(phase));
    const SkyGradient& sky = gradient(phase);
    const QColor ink = inkOverSky(light, sky, 0.85);
    const double shown = weakestOverSky(ink, sky, 0.85);
    // The better of dark and white wherever the theme's own falls short.
    if (ink != light.onSurface) {
      EXPECT_EQ(ink, QColor(Qt::white));
      EXPECT_GT(shown, weakestOverSky(light.onSurface, sky, 0.85));
    }
    EXPECT_EQ(inkOverSky(dark, sky, 0.85), dark.onSurface) << "the dark theme keeps its look";
  }
  EXPECT_GE(weakestOverSky(inkOverSky(light, night, 0.85), night, 0.85), 4.5);
  EXPECT_EQ(inkOverSky(light, gradient(SkyPhase::morning), 0.85), light.onSurface);
}

}  // namespace
}  // namespace meridale
