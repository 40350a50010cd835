/*
 * Turns an animation value from 0 to 1 into the scale and opacity of a page that comes or goes.
 * Scale follows a two-part curve while opacity follows a short linear window, so the fade is over
 * by a quarter of the run and the scale goes on.
 */
#include "app/ui/transitions/zoom_curves.h"

#include "packages/tamsel_ui/cubic_bezier.h"

namespace meridale::zoom {

namespace {

constexpr double kFirstWeight = 0.166666;
constexpr double kFirstEnd = 0.4;

double linearWithin(double t, double begin, double end) {
  if (t <= begin) return 0.0;
  if (t >= end) return 1.0;
  return (t - begin) / (end - begin);
}

double lerp(double from, double to, double q) { return from + (to - from) * q; }

}  // namespace

double scaleCurveSequence(double t) {
  if (t <= 0) return 0.0;
  if (t >= 1) return 1.0;
  if (t < kFirstWeight) return kFirstEnd * cubicBezier(0.05, 0.0, 0.133333, 0.06, t / kFirstWeight);
  // Rescales the rest of the run to 0–1: t = 0.583333 gives about 0.5.
  const double local = (t - kFirstWeight) / (1.0 - kFirstWeight);
  return kFirstEnd + (1.0 - kFirstEnd) * cubicBezier(0.208333, 0.82, 0.25, 1.0, local);
}

double fadeIn(double t) { return linearWithin(t, 0.125, 0.25); }

double fadeOut(double t) { return 1.0 - linearWithin(t, 0.0825, 0.2075); }

Look lookOf(Kind kind, bool reverse, double t, bool snapshot) {
  const double q = scaleCurveSequence(t);
  if (kind == Kind::enter) {
    const double scale = reverse ? lerp(1.1, 1.0, q) : lerp(0.85, 1.0, q);
    const double opacity = reverse && snapshot ? 1.0 : fadeIn(t);
    return {scale, opacity};
  }
  return {reverse ? lerp(1.0, 0.9, q) : lerp(1.0, 1.05, q), fadeOut(t)};
}

bool snapshotUseful(const Look& look) {
  // Exact comparison works at the resting ends: an exit at t = 0 has scale 1 and opacity 1, so
  // this gives false.
  return !(look.scale == 1.0 && (look.opacity == 0.0 || look.opacity == 1.0));
}

}  // namespace meridale::zoom
