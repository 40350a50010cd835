#include "app/ui/sky/sky_hours.h"

#include <cmath>

namespace meridale {

double wrap24(double x) {
  if (!std::isfinite(x)) return 0.0;
  double h = std::fmod(x, 24.0);
  if (h < 0) h += 24.0;
  // A tiny negative x lands on 24 after the shift; −0 must read as 0.
  if (h >= 24.0 || h == 0.0) return 0.0;
  return h;
}

double sampleHour(const QDateTime& dateTime) {
  const QTime time = dateTime.time();
  return time.hour() + time.minute() / 60.0;
}

double sampleHour(const CivilTime& fields) { return fields.hour + fields.minute / 60.0; }

double signedArc(double a, double b) {
  const double d = wrap24(b - a);
  return d > 12.0 ? d - 24.0 : d;
}

}  // namespace meridale
