#pragma once

#include <QDateTime>

namespace meridale {

/// Local midnight (in the device zone) of the calendar date that the date-time shows in its
/// own zone; a zoned date-time loses its zone. Where local midnight falls in a daylight-saving
/// gap, the first valid local time of that day.
QDateTime dateOnly(const QDateTime& dateTime);

}  // namespace meridale
