#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "packages/spa/spa.h"
#include "packages/zones/zone.h"

namespace meridale {

/// Sunrise, solar noon and sunset of one place on one calendar date of its zone, from a single
/// run of the solar position algorithm, with the sun's noon and midnight altitudes derived from
/// the same run. Durations are since local midnight; hours are local, in [0, 24); angles are
/// degrees. A default value has nothing (no coordinates, or a failed computation).
class SolarEvents {
 public:
  /// The altitude of sunrise and sunset: the sun's apparent radius plus the refraction at the
  /// horizon, written as the sum the algorithm itself uses (not the nearest decimal).
  static constexpr double kHorizonAltitude = -(0.26667 + 0.5667);

  SolarEvents() = default;

  /// Runs the algorithm once for the calendar date that `nowMs` (ms since the epoch) has in
  /// `zone`, with the zone's offset in force at 12:00 of that date. Throws what the zone throws.
  static SolarEvents compute(double latitude, double longitude, const Zone& zone,
                             std::int64_t nowMs);

  /// The whole seconds since midnight of a local hour; none when the hour is absent, not finite,
  /// below 0 or 24 and above (so the algorithm's "no event" value gives none).
  static std::optional<std::chrono::seconds> solarHourToDuration(std::optional<double> hour);

  /// True for a polar day, false for a polar night, none when an altitude is absent. Only
  /// meaningful for a day without events.
  static std::optional<bool> polarDayFromAltitudes(std::optional<double> noonAltitude,
                                                   std::optional<double> midnightAltitude);

  std::optional<std::chrono::seconds> sunrise() const { return m_sunrise; }
  std::optional<std::chrono::seconds> noon() const { return m_noon; }
  std::optional<std::chrono::seconds> sunset() const { return m_sunset; }
  /// The algorithm's full output, when it ran.
  const std::optional<SPAOutput>& spa() const { return m_spa; }
  /// Declination (degrees) and equation of time (minutes) at 00:00 local of the date.
  const std::optional<SPAIntermediate>& spaIntermediate() const { return m_spaIntermediate; }
  /// The zone offset the run used, hours east of UTC (5.5 for +05:30).
  std::optional<double> spaTimeZone() const { return m_spaTimeZone; }

  /// The durations of the stored output's sunrise, transit and sunset.
  std::optional<std::chrono::seconds> getSunrise() const;
  std::optional<std::chrono::seconds> getNoon() const;
  std::optional<std::chrono::seconds> getSunset() const;

  /// True when sunrise, noon and sunset are all present.
  bool hasSolarEvents() const { return m_sunrise && m_noon && m_sunset; }

  /// The run's declination, degrees, when present and finite.
  std::optional<double> solarDeclination() const;
  /// The run's equation of time, minutes, when present and finite.
  std::optional<double> equationOfTime() const;
  /// Local hour of solar noon.
  std::optional<double> solarNoonHour() const;
  /// Local hour of solar midnight, 12 hours from solar noon.
  std::optional<double> solarMidnightHour() const;
  /// The sun's altitude at solar noon, degrees.
  std::optional<double> sunAltitudeAtSolarNoon() const;
  /// The sun's altitude at solar midnight, degrees.
  std::optional<double> sunAltitudeAtSolarMidnight() const;
  /// Whether a day without events is a polar day (true) or a polar night (false).
  std::optional<bool> isPolarDay() const {
    return polarDayFromAltitudes(sunAltitudeAtSolarNoon(), sunAltitudeAtSolarMidnight());
  }

 private:
  std::optional<double> m_latitude;
  std::optional<double> m_longitude;
  std::optional<std::chrono::seconds> m_sunrise;
  std::optional<std::chrono::seconds> m_noon;
  std::optional<std::chrono::seconds> m_sunset;
  std::optional<SPAOutput> m_spa;
  std::optional<SPAIntermediate> m_spaIntermediate;
  std::optional<double> m_spaTimeZone;
};

}  // namespace meridale
