/*
 * Computes the sun's altitude through a day from the sine formula for latitude, declination and
 * hour angle, and hands that curve out only for a day on which the location lacks its full set of
 * solar events.
 */
#include "app/ui/slider/sun_altitudes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace meridale {

std::vector<double> sunAltitudesOverDay(double latitude, double declination, double solarNoonHour,
                                        int samples) {
  constexpr double kRadians = std::numbers::pi / 180;
  const double phi = latitude * kRadians, delta = declination * kRadians;
  std::vector<double> altitudes;
  if (samples < 2) return altitudes;
  altitudes.reserve(std::size_t(samples));
  for (int i = 0; i < samples; ++i) {
    // The divisor puts the last sample on hour 24 itself: 49 samples lie half an hour apart. Fewer
    // than two samples have returned above, so it is not zero.
    const double hour = 24.0 * i / (samples - 1);
    // The hour angle: 15 degrees for every hour from solar noon.
    const double hourAngle = 15 * (hour - solarNoonHour) * kRadians;
    const double sine =
        std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(hourAngle);
    // Rounding can carry the sine a hair past 1 or -1, where asin gives NaN.
    altitudes.push_back(std::asin(std::clamp(sine, -1.0, 1.0)) / kRadians);
  }
  return altitudes;
}

std::vector<double> dayAltitudesWithoutEvents(const LocationModel& location, int samples) {
  if (location.hasSolarEvents()) return {};
  const auto latitude = location.latitude();
  const auto declination = location.solarDeclination();
  const auto noonHour = location.solarNoonHour();
  if (!latitude || !declination || !noonHour) return {};
  return sunAltitudesOverDay(*latitude, *declination, *noonHour, samples);
}

}  // namespace meridale
