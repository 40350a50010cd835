#pragma once

namespace meridale {

/// The easing curve through (0, 0) and (1, 1) with control points (x1, y1) and (x2, y2), read at
/// progress t: solves x(s) = t for the curve parameter s and returns y(s). Progress at or below 0
/// gives 0 and at or above 1 gives 1; x1 and x2 are meant to lie in [0, 1], so that x is monotonic.
double cubicBezier(double x1, double y1, double x2, double y2, double t);

}  // namespace meridale
