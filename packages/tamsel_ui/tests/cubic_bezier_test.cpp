/*
 * Checks the Bézier solver by going the other way: it picks a curve parameter, computes x and y
 * directly, and expects the solver to return that y for that x. The reference uses the Bernstein
 * form rather than the solver's expanded polynomial, so the two do not share arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "packages/tamsel_ui/cubic_bezier.h"

namespace meridale {
namespace {

// A point of the curve straight from its parameter, to check the solver against.
double bezier(double p1, double p2, double s) {
  const double u = 1 - s;
  return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

TEST(CubicBezierTest, SolvesTheCurveForProgress) {
  struct Curve {
    const char* name;
    double x1, y1, x2, y2;
  } curves[] = {
      {"ease-in-out", 0.42, 0.0, 0.58, 1.0},      {"ease-in-out-quart", 0.77, 0.0, 0.175, 1.0},
      {"ease-out-quart", 0.165, 0.84, 0.44, 1.0}, {"flat at both ends", 0.0, 0.0, 1.0, 1.0},
      {"overshoot", 0.175, 0.885, 0.32, 1.275},
  };
  for (const Curve& c : curves) {
    // The step is 1/32, exact in binary, so the loop reaches 1.0 itself and covers both ends.
    for (double s = 0.0; s <= 1.0; s += 0.03125) {
      const double x = bezier(c.x1, c.x2, s);
      EXPECT_NEAR(cubicBezier(c.x1, c.y1, c.x2, c.y2, x), bezier(c.y1, c.y2, s), 1e-9)
          << c.name << " at s " << s;
    }
  }
}

TEST(CubicBezierTest, EndsAreExactAndOutsideProgressIsClamped) {
  // NaN fails the solver's `t > 0` test and therefore gives 0.
  const double t[] = {-1.0, 0.0, 1.0, 2.0, std::nan("")};
  const double expected[] = {0.0, 0.0, 1.0, 1.0, 0.0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cubicBezier(0.42, 0.0, 0.58, 1.0, t[i]), expected[i]);
  EXPECT_DOUBLE_EQ(cubicBezier(0.42, 0.0, 0.58, 1.0, 0.5), 0.5);    // symmetric curve
  EXPECT_DOUBLE_EQ(cubicBezier(0.25, 0.25, 0.75, 0.75, 0.3), 0.3);  // straight line
}

}  // namespace
}  // namespace meridale
