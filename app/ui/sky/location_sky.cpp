/*
 * Derives a location's sky in steps, from day to timeline to frame to gradient, with each function
 * building on the one before.
 */
#include "app/ui/sky/location_sky.h"

#include "app/ui/sky/sky_hours.h"

namespace meridale::LocationSky {

SkyDay skyDay(const LocationModel& location) {
  if (location.hasSolarEvents())
    return SkySolarEvents::fromDurations(
        {.noon = location.noon(), .sunrise = location.sunrise(), .sunset = location.sunset()});
  const std::optional<bool> polarDay = location.isPolarDay();
  // An absent flag differs from a false one: absent gives the default day, false a polar night.
  if (!polarDay) return SkySolarEvents::defaultDay();
  // A polar day is described by the sun's lowest point, at solar midnight, and a polar night by
  // its highest, at solar noon.
  if (*polarDay)
    return SkyDays::polarDay(location.solarMidnightHour(), location.sunAltitudeAtSolarMidnight());
  return SkyDays::polarNight(location.solarNoonHour(), location.sunAltitudeAtSolarNoon());
}

SkyTimelinePtr skyTimeline(const LocationModel& location) {
  return SkyTimeline::of(skyDay(location));
}

SkyFrame skyFrameAt(const LocationModel& location, const ZonedTime& time) {
  return skyTimeline(location)->frameAt(sampleHour(time.fields));
}

SkyGradient skyGradientAt(const LocationModel& location, const ZonedTime& time) {
  return skyFrameAt(location, time).gradient;
}

}  // namespace meridale::LocationSky
