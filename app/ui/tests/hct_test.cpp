/*
 * Derives tonal palettes from one seed colour and compares chosen tones with known colours. This
 * covers both directions of the conversion: the seed to hue, chroma and tone, then back to RGB.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/ui/theme/hct.h"

namespace meridale {
namespace {

// The baseline scheme's published palettes from seed #6750A4: primary keeps the
// seed's chroma (48 here), secondary 16, tertiary hue + 60 at 24, neutral 4, neutral variant 8.
struct Case {
  // hueShift is added to the seed's hue, while chroma stands as given.
  double hueShift, chroma, tone;
  QRgb expected;
};

TEST(HctTest, PalettesMatchTheBaselineScheme) {
  const Hct seed = Hct::fromArgb(0xff6750a4);
  EXPECT_NEAR(seed.tone(), 40.0, 0.5);
  const Case cases[] = {
      {0, seed.chroma(), 40, 0x6750a4},
      {0, seed.chroma(), 80, 0xd0bcff},
      {0, seed.chroma(), 90, 0xeaddff},
      {0, seed.chroma(), 10, 0x21005d},
      {0, 16, 40, 0x625b71},
      {60, 24, 40, 0x7d5260},
      {0, 4, 10, 0x1c1b1f},
      {0, 4, 99, 0xfffbfe},
      {0, 8, 30, 0x49454f},
      {0, 8, 50, 0x79747e},
      {0, 8, 80, 0xcac4d0},
  };
  for (const Case& c : cases) {
    const QRgb got = TonalPalette(seed.hue() + c.hueShift, c.chroma).tone(c.tone);
    SCOPED_TRACE(testing::Message() << "chroma " << c.chroma << " tone " << c.tone << " got "
                                    << std::hex << (got & 0xffffff));
    // A channel may be one step off through rounding; comparing by channel also leaves alpha out.
    EXPECT_LE(std::abs(qRed(got) - qRed(c.expected)), 1);
    EXPECT_LE(std::abs(qGreen(got) - qGreen(c.expected)), 1);
    EXPECT_LE(std::abs(qBlue(got) - qBlue(c.expected)), 1);
  }
  // The ends of the tone scale are exact white and black, even with a chroma of 20.
  EXPECT_EQ(TonalPalette(10, 20).tone(100), qRgb(255, 255, 255));
  EXPECT_EQ(TonalPalette(10, 20).tone(0), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace meridale
