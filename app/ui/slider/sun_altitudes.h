#pragma once

#include <vector>

#include "packages/core/location_model.h"

namespace meridale {

/// The sun's altitude (degrees) at `samples` evenly spaced local hours from 0 to 24, both
/// included, for a place at `latitude` on a day with the sun's `declination` (degrees) and
/// solar noon at `solarNoonHour`.
std::vector<double> sunAltitudesOverDay(double latitude, double declination, double solarNoonHour,
                                        int samples = 49);

/// sunAltitudesOverDay for the place's day when that day lacks a sunrise, a solar noon or a
/// sunset (a polar day or night); empty on a day with all three, or without the day's data.
std::vector<double> dayAltitudesWithoutEvents(const LocationModel& location, int samples = 49);

}  // namespace meridale
