#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>

namespace meridale {

/// The granularity a wall clock ticks at, finest first.
enum class WallClockMode { millisecond, second, minute, hour };

/// The mode's name: "millisecond", "second", "minute" or "hour".
QString wallClockModeName(WallClockMode mode);

/// "WallClockMode." followed by the mode's name.
QString toString(WallClockMode mode);

/// The time between two boundaries of the mode: 1 ms, 1 s, 60 s or 3600 s.
std::chrono::microseconds period(WallClockMode mode);

/// The date-time with every field below the mode's unit zeroed, in the same kind of time (UTC,
/// offset or zone) as the given one (UTC stays UTC). Works on the instant with its own UTC offset,
/// so a repeated local hour truncates to its own start, never to the first occurrence of that hour.
QDateTime truncate(WallClockMode mode, const QDateTime& dateTime);

/// The time from the date-time to the mode's next boundary, between 1 microsecond and one
/// period: exactly on a boundary it is one full period.
std::chrono::microseconds untilNextBoundary(WallClockMode mode, const QDateTime& dateTime);

}  // namespace meridale
