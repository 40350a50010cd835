#pragma once

#include "packages/spa/spa.h"

// The general core behind spaCalculate, with every input of the published
// algorithm settable. The app only uses spaCalculate; tests use this to
// check the algorithm against its published example.
namespace meridale::detail {

struct SpaInputs {
  SPADateTime date;
  double second = 0.0;        // seconds of the minute with fraction
  double timezone = 0.0;      // hours east of UTC
  double deltaUt1 = 0.0;      // UT1 - UTC, seconds
  double deltaT = 0.0;        // TT - UT, seconds
  double longitude = 0.0;     // degrees, east positive
  double latitude = 0.0;      // degrees, north positive
  double elevation = 0.0;     // metres
  double pressure = 1013.0;   // millibars
  double temperature = 15.0;  // degrees Celsius
};

// Runs the algorithm on the given inputs; same results as spaCalculate.
SPAOutput spaCalculate(const SpaInputs& inputs, SPAIntermediate& intermediate);

// Returns the Julian day of civil calendar fields in the given zone (hours
// east of UTC), with the Gregorian correction only after 1582-10-15.
double julianDay(int year, int month, int day, int hour, int minute, double second, double deltaUt1,
                 double timezone);

}  // namespace meridale::detail
