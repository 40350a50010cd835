#pragma once

#include <QDateTime>

#include "packages/zones/civil_time.h"

namespace meridale {

/// The hour of day that x stands for, in [0, 24): negative hours wrap upwards (−1 is 23),
/// infinities and NaN give 0, and the result is never −0.
double wrap24(double x);

/// The hour of day of a date-time as it reads in its own zone, with minutes as the fraction;
/// seconds and below are dropped, so it changes once a minute.
double sampleHour(const QDateTime& dateTime);
double sampleHour(const CivilTime& fields);

/// The signed shortest distance in hours from hour a to hour b, in (−12, 12]: half a day
/// ahead counts as +12.
double signedArc(double a, double b);

}  // namespace meridale
