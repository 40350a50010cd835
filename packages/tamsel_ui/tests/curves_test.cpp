/*
 * Checks the named easing curves against the cubic Béziers their control points describe. Each
 * table row is sampled at both ends and in steps of 0.1 between them, and compared with a value
 * that cubicAt works out without QEasingCurve.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "packages/tamsel_ui/curves.h"

namespace meridale {
namespace {

// The cubic Bézier from (0,0) to (1,1) through (x1,y1), (x2,y2), solved for x by
// bisection: independent of how QEasingCurve evaluates its splines.
double cubicAt(double x1, double y1, double x2, double y2, double x) {
  const auto bezier = [](double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  double lo = 0, hi = 1;
  // Sixty halvings shrink the interval below 1e-17, far finer than the 2e-3 tolerance. Bisection
  // needs x to rise with t, which holds while x1 and x2 lie within 0..1.
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    (bezier(x1, x2, mid) < x ? lo : hi) = mid;
  }
  return bezier(y1, y2, (lo + hi) / 2);
}

TEST(CurvesTest, NamedCurvesFollowTheirCubics) {
  const struct {
    const char* name;
    QEasingCurve curve;
    double x1, y1, x2, y2;
  } cases[] = {
      {"easeOutQuart", Curves::easeOutQuart(), 0.165, 0.84, 0.44, 1.0},
      {"easeInQuart", Curves::easeInQuart(), 0.895, 0.03, 0.685, 0.22},
      {"easeOutQuint", Curves::easeOutQuint(), 0.23, 1.0, 0.32, 1.0},
      {"easeInOutQuart", Curves::easeInOutQuart(), 0.77, 0.0, 0.175, 1.0},
      {"fastLinearToSlowEaseIn", Curves::fastLinearToSlowEaseIn(), 0.18, 1.0, 0.04, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.curve.valueForProgress(0.0), 0.0, 1e-6);
    EXPECT_NEAR(c.curve.valueForProgress(1.0), 1.0, 1e-6);
    // Adding 0.1 repeatedly rounds, so the tenth sample lands just under 1.0 and is still
    // compared.
    for (double x = 0.1; x < 1.0; x += 0.1)
      EXPECT_NEAR(c.curve.valueForProgress(x), cubicAt(c.x1, c.y1, c.x2, c.y2, x), 2e-3) << x;
  }
}

}  // namespace
}  // namespace meridale
