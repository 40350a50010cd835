/*
 * Runs the solar position algorithm once for a place and date, then answers all later questions
 * from that stored result. compute turns an instant into the zone's calendar date, takes the
 * offset at noon and stores inputs and outputs before it fills the three event durations. The
 * durations come from the algorithm's own event hours, while solar noon, solar midnight and the
 * two altitudes are worked out from declination and equation of time. An absent or non-finite
 * input passes through each step as none.
 */
#include "packages/core/solar_events.h"

#include <cmath>

namespace meridale {

namespace {

constexpr int kReferenceHour = 12;
constexpr double kSecondsPerHour = 3600.0;

std::optional<double> finite(const std::optional<double>& value) {
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A modulo that lands in [0, 24) for negative operands too.
double wrapHours(double hours) {
  double result = std::fmod(hours, 24.0);
  if (result < 0) result += 24.0;
  // A tiny negative remainder plus 24 can round to exactly 24.0, which would fall outside the
  // range, so it becomes 0.
  return result >= 24.0 ? 0.0 : result;
}

}  // namespace

SolarEvents SolarEvents::compute(double latitude, double longitude, const Zone& zone,
                                 std::int64_t nowMs) {
  const CivilTime today = zone.fieldsAt(nowMs);
  const CivilTime noon{
      .year = today.year, .month = today.month, .day = today.day, .hour = kReferenceHour};
  const double offsetHours =
      static_cast<double>(zone.periodAt(zone.instantOf(noon)).offset.count()) / kSecondsPerHour;

  SolarEvents events;
  events.m_latitude = latitude;
  events.m_longitude = longitude;
  events.m_spaTimeZone = offsetHours;
  // Must hold a value before the call below, which dereferences it to pass the output object.
  events.m_spaIntermediate = SPAIntermediate{};
  const SPADateTime midnight{.year = today.year, .month = today.month, .day = today.day};
  events.m_spa = spaCalculate(SPAParams(midnight, latitude, longitude, offsetHours),
                              *events.m_spaIntermediate);
  // The getters read m_spa, so they can run only after it is assigned.
  events.m_sunrise = events.getSunrise();
  events.m_noon = events.getNoon();
  events.m_sunset = events.getSunset();
  return events;
}

std::optional<std::chrono::seconds> SolarEvents::solarHourToDuration(std::optional<double> hour) {
  // For example 6.5078125 gives 6 h, then 30.46875 min, then 28.125 s, so 06:30:28; fractions are
  // cut, not rounded.
  if (!hour || !std::isfinite(*hour) || *hour < 0 || *hour >= 24) return std::nullopt;
  const double h = std::floor(*hour);
  const double r = (*hour - h) * 60;
  const double m = std::floor(r);
  const double s = std::floor((r - m) * 60);
  return std::chrono::hours(static_cast<int>(h)) + std::chrono::minutes(static_cast<int>(m)) +
         std::chrono::seconds(static_cast<int>(s));
}

std::optional<bool> SolarEvents::polarDayFromAltitudes(std::optional<double> noonAltitude,
                                                       std::optional<double> midnightAltitude) {
  if (!noonAltitude || !midnightAltitude) return std::nullopt;
  if (*midnightAltitude > kHorizonAltitude) return true;
  if (*noonAltitude < kHorizonAltitude) return false;
  // The sun crosses the horizon altitude between the two, so their mean decides: 3 and -2 give
  // 0.5, a polar day.
  return (*noonAltitude + *midnightAltitude) / 2 > kHorizonAltitude;
}

std::optional<std::chrono::seconds> SolarEvents::getSunrise() const {
  return m_spa ? solarHourToDuration(m_spa->sunrise) : std::nullopt;
}

std::optional<std::chrono::seconds> SolarEvents::getNoon() const {
  return m_spa ? solarHourToDuration(m_spa->sunTransit) : std::nullopt;
}

std::optional<std::chrono::seconds> SolarEvents::getSunset() const {
  return m_spa ? solarHourToDuration(m_spa->sunset) : std::nullopt;
}

std::optional<double> SolarEvents::solarDeclination() const {
  return m_spaIntermediate ? finite(m_spaIntermediate->declination) : std::nullopt;
}

std::optional<double> SolarEvents::equationOfTime() const {
  return m_spaIntermediate ? finite(m_spaIntermediate->equationOfTime) : std::nullopt;
}

std::optional<double> SolarEvents::solarNoonHour() const {
  const auto eot = equationOfTime();
  if (!eot || !m_longitude || !m_spaTimeZone) return std::nullopt;
  // Offset 1, longitude 15 and an equation of time of -6 minutes give 1 + 12 - 1 + 0.1 = 12.1.
  return wrapHours(*m_spaTimeZone + 12 - *m_longitude / 15 - *eot / 60);
}

std::optional<double> SolarEvents::solarMidnightHour() const {
  const auto noon = solarNoonHour();
  if (!noon) return std::nullopt;
  return wrapHours(*noon + 12);
}

std::optional<double> SolarEvents::sunAltitudeAtSolarNoon() const {
  const auto declination = solarDeclination();
  if (!declination || !m_latitude) return std::nullopt;
  // Latitude 60 and declination 20 give 50 here and -10 at midnight.
  return 90 - std::abs(*m_latitude - *declination);
}

std::optional<double> SolarEvents::sunAltitudeAtSolarMidnight() const {
  const auto declination = solarDeclination();
  if (!declination || !m_latitude) return std::nullopt;
  return std::abs(*m_latitude + *declination) - 90;
}

}  // namespace meridale
