#pragma once

#include "app/ui/sky/sky_day.h"
#include "app/ui/sky/sky_timeline.h"
#include "packages/core/location_model.h"

namespace meridale {

/// The sky of a location's day, for any location model.
namespace LocationSky {

/// The day from the location's solar events, else its polar flag; the default day for a
/// location without either (no coordinates).
SkyDay skyDay(const LocationModel& location);

/// The timeline of `skyDay`.
SkyTimelinePtr skyTimeline(const LocationModel& location);

/// The frame at the hour of `time`, which the caller has already put into the location's zone.
SkyFrame skyFrameAt(const LocationModel& location, const ZonedTime& time);

/// The gradient of `skyFrameAt`.
SkyGradient skyGradientAt(const LocationModel& location, const ZonedTime& time);

}  // namespace LocationSky

}  // namespace meridale
