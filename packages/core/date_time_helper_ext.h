#pragma once

#include <chrono>

#include "packages/zones/zone.h"

namespace meridale {

// The time of day of a date-time, read from its own calendar fields: for a zoned time, those of
// its zone, never the device's. Milliseconds are dropped.

/// Hours, minutes and seconds since the wall clock's midnight.
std::chrono::seconds toDuration(const CivilTime& time);
inline std::chrono::seconds toDuration(const ZonedTime& time) { return toDuration(time.fields); }

/// The time of day as a fraction of a day in [0, 1): 0 is midnight, 0.5 is noon.
double toRange(const CivilTime& time);
inline double toRange(const ZonedTime& time) { return toRange(time.fields); }

}  // namespace meridale
