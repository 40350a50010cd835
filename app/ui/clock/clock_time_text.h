#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include "packages/zones/zone.h"

namespace meridale {

class AppDateFormat;

/// The spans of a clock's time, shown left to right: "2:05", ":09", " PM".
struct ClockTimeText {
  QString main;
  /// ":ss", empty unless seconds are shown.
  QString seconds;
  /// The blank and the day period, empty in the 24-hour clock.
  QString dayPeriod;

  friend bool operator==(const ClockTimeText&, const ClockTimeText&) = default;
};

/// The time of `at` in the clock and digits of `format`, with the seconds when `showSeconds`.
ClockTimeText formatClockTime(const AppDateFormat& format, bool showSeconds, const ZonedTime& at);

/// A wall-clock value as a zoned time: its instant with the fields and offset it carries.
ZonedTime zonedTimeOf(const QDateTime& dateTime);

/// Whether `shown` falls on another calendar date (year, month and day) than `today`.
bool isOtherDay(const ZonedTime& shown, const QDate& today);

}  // namespace meridale
