/*
 * Pins down the backdrop's layout rules as tables: for a path, the alternative look and a window
 * size, they give the sun's rectangle, the hour of the sky and the sun's colour. The functions are
 * called directly, without a window or a clock. A change to one route's look therefore needs its
 * row changed here too.
 */
#include <gtest/gtest.h>

#include "app/pages/onboarding/sky_shell_layout.h"
#include "tests/support/qt_printers.h"

namespace meridale {
namespace {

// Lets the tables give a centre and a side. For example, {200, 860} with side 650 becomes a square
// whose top left corner is (-125, 535).
QRectF centred(QPointF centre, double side) {
  return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

TEST(SkyShellLayoutTest, SunRectanglePerRoute) {
  struct Case {
    const char* path;
    bool alt;
    QSizeF window;
    bool initial;
    QRectF expected;
  };
  const QSizeF w400(400, 760), w1000(1000, 800);
  // The two "/sign-in" rows show what follows the window: x is half the width, and the centre lies
  // 150 below the bottom edge, at 760 + 150 = 910 and 800 + 150 = 950. An unknown path gets a
  // small sun in the middle of the window.
  const Case cases[] = {
      // Before the first layout every route waits above the window.
      {"/sign-in", false, w400, true, centred({200, -600}, 800)},
      {"/welcome", false, w400, false, centred({200, 860}, 650)},
      {"/internet-required", false, w400, false, centred({200, 860}, 650)},
      {"/sign-in", false, w400, false, centred({200, 910}, 600)},
      {"/sign-in", false, w1000, false, centred({500, 950}, 700)},
      {"/verify-email", false, w1000, false, centred({500, 200}, 900)},
      {"/setup", false, w400, false, centred({200, -150}, 500)},
      {"/demo", false, w400, false, centred({200, 1060}, 500)},
      {"/accessibility", true, w400, false, centred({200, -72}, 440)},
      {"/accessibility", false, w400, false, centred({200, -100}, 400)},
      {"/migrate", false, w400, false, centred({200, 0}, 500)},
      {"/skip-registration", false, w400, false, centred({200, 200}, 700)},
      // The alternative look belongs to "/accessibility" only.
      {"/setup", true, w400, false, centred({200, -150}, 500)},
      {"/elsewhere", false, w400, false, centred({200, 380}, 150)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " alt " << c.alt << " w " << c.window.width());
    const QRectF sun = checkSun(c.path, c.alt, c.window, c.initial);
    // A small tolerance allows for rounding in the arithmetic. The height is compared with the
    // width alone, which is enough to keep the sun square.
    EXPECT_NEAR(sun.x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(sun.y(), c.expected.y(), 1e-9);
    EXPECT_NEAR(sun.width(), c.expected.width(), 1e-9);
    EXPECT_DOUBLE_EQ(sun.width(), sun.height());
  }
}

TEST(SkyShellLayoutTest, SkyHourAndSunColourPerRoute) {
  const QColor orange = QColor::fromRgba(kSunOrange);
  struct Case {
    const char* path;
    bool alt;
    int hour;
    QColor color;
  };
  // The alternative look changes both values of "/accessibility", from 15 and pale yellow to 17
  // and orange, the same pair that "/sign-in" has.
  const Case cases[] = {
      {"/welcome", false, 12, sunPaleYellow()},
      {"/internet-required", false, 12, sunPaleYellow()},
      {"/verify-email", false, 12, sunPaleYellow()},
      {"/skip-registration", false, 12, sunPaleYellow()},
      {"/accessibility", false, 15, sunPaleYellow()},
      {"/accessibility", true, 17, orange},
      {"/sign-in", false, 17, orange},
      {"/setup", false, 20, sunWhite()},
      {"/demo", false, 20, sunWhite()},
      {"/migrate", false, 20, sunWhite()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " alt " << c.alt);
    EXPECT_EQ(skyHourFor(c.path, c.alt), c.hour);
    EXPECT_EQ(getTargetColor(c.path, c.alt), c.color);
  }
}

TEST(SkyShellLayoutTest, DisplayP3ColoursLandInsideSrgb) {
  // P3 and sRGB share their white; the P3 pale yellow is more saturated than its sRGB twin.
  EXPECT_EQ(sunWhite().rgba(), 0xFFFFFFFFu);
  // Green and blue are given as bounds because they come out of a colour space conversion. Blue
  // below 176 keeps the yellow from fading towards white.
  const QColor yellow = sunPaleYellow();
  EXPECT_EQ(yellow.red(), 255);
  EXPECT_GE(yellow.green(), 250);
  EXPECT_LT(yellow.blue(), 0xB0);
  EXPECT_EQ(yellow.alpha(), 255);
}

}  // namespace
}  // namespace meridale
