#include "packages/tamsel_ui/cubic_bezier.h"

#include <cmath>

namespace meridale {

namespace {

// One coordinate of the curve at parameter s, with end points 0 and 1.
double coordinate(double p1, double p2, double s) {
  const double c = 3 * p1;
  const double b = 3 * (p2 - p1) - c;
  const double a = 1 - c - b;
  return ((a * s + b) * s + c) * s;
}

double slope(double p1, double p2, double s) {
  const double c = 3 * p1;
  const double b = 3 * (p2 - p1) - c;
  const double a = 1 - c - b;
  return (3 * a * s + 2 * b) * s + c;
}

}  // namespace

double cubicBezier(double x1, double y1, double x2, double y2, double t) {
  if (!(t > 0)) return 0;
  if (t >= 1) return 1;
  constexpr double kEpsilon = 1e-12;
  // Newton converges fast where the curve is not flat in x; bisection takes over otherwise.
  double s = t;
  for (int i = 0; i < 8; ++i) {
    const double error = coordinate(x1, x2, s) - t;
    if (std::abs(error) < kEpsilon) return coordinate(y1, y2, s);
    const double d = slope(x1, x2, s);
    if (std::abs(d) < 1e-6) break;
    s -= error / d;
  }
  double lo = 0, hi = 1;
  s = t;
  for (int i = 0; i < 100 && hi - lo > kEpsilon; ++i) {
    const double x = coordinate(x1, x2, s);
    if (std::abs(x - t) < kEpsilon) break;
    (x < t ? lo : hi) = s;
    s = (lo + hi) / 2;
  }
  return coordinate(y1, y2, s);
}

}  // namespace meridale
