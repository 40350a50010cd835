#include <gtest/gtest.h>

#include "app/ui/kit/color_matrix.h"

namespace meridale {
namespace {

TEST(ColorMatrixTest, SoftGreyscaleMovesTowardsLuminanceAndDarkens) {
  const ColorMatrix grey = softGreyscaleDarkenMatrix(1.0, 0.0);
  // Full greyscale: every channel becomes the Rec. 709 luminance.
  const QColor red = applyColorMatrix(grey, QColor(255, 0, 0, 128));
  EXPECT_NEAR(red.redF(), 0.2126, 1e-3);
  EXPECT_NEAR(red.greenF(), 0.2126, 1e-3);
  EXPECT_NEAR(red.blueF(), 0.2126, 1e-3);
  EXPECT_EQ(red.alpha(), 128);

  const QColor soft = applyColorMatrix(softGreyscaleDarkenMatrix(0.8, 0.0), QColor(0, 0, 255));
  EXPECT_NEAR(soft.blueF(), 0.2 + 0.8 * 0.0722, 1e-3);
  EXPECT_NEAR(soft.redF(), 0.8 * 0.0722, 1e-3);
  EXPECT_EQ(applyColorMatrix(softGreyscaleDarkenMatrix(0.8, 0.0), Qt::white), QColor(Qt::white));

  // Darkening subtracts a share of full scale and clamps at black.
  const QColor dark = applyColorMatrix(softGreyscaleDarkenMatrix(0.0, 0.25), QColor(200, 40, 100));
  EXPECT_EQ(dark.red(), 136);
  EXPECT_EQ(dark.green(), 0);
  EXPECT_EQ(dark.blue(), 36);
  EXPECT_EQ(softGreyscaleDarkenMatrix(0.3, 0.1)[19], 0.0);
  EXPECT_EQ(softGreyscaleDarkenMatrix(0.3, 0.1)[18], 1.0);
}

}  // namespace
}  // namespace meridale
