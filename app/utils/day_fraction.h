#pragma once

#include <QPointF>
#include <chrono>
#include <cstdint>
#include <optional>

#include "packages/zones/zone.h"

namespace meridale {

/// A time of day given as a fraction of the day (0.5 is noon) as whole seconds, truncated
/// toward zero; a fraction within a microsecond of a whole second gives that second.
std::chrono::seconds dayFractionToDuration(double fraction);

/// The wall-clock time `fraction` of the way through the zone's current day (the day at
/// `nowMs`). Built from wall-clock fields, so noon is 12:00 also on a day with a daylight-saving
/// change; a time inside a gap moves forward by the gap, one inside an overlap takes the
/// earlier instant. Negative fractions and fractions of 1 or more fall on neighbouring days.
ZonedTime dayFractionToZonedTime(double fraction, const Zone& zone, std::int64_t nowMs);

/// The wall-clock time `fraction` of the way through the day that `shownMs` shows in the zone,
/// by the rule of dayFractionToZonedTime: a scrub after a picked moment stays on the picked
/// day. The day is the one on which `fraction` lands nearest the shown moment, so a fraction
/// of 1.05 reported for a moment just after midnight names the day before that midnight.
ZonedTime dayFractionNear(double fraction, const Zone& zone, std::int64_t shownMs);

/// Fields to replace in zonedCopy; unset ones are kept.
struct ZonedFields {
  std::optional<int> year{}, month{}, day{}, hour{}, minute{}, second{}, millisecond{};
};

/// `time` with the given wall-clock fields replaced, in the same zone, by the gap and overlap
/// rule of dayFractionToZonedTime.
ZonedTime zonedCopy(const ZonedTime& time, const Zone& zone, const ZonedFields& fields);

/// A two-component vector as a screen offset.
inline QPointF vectorOffset(double x, double y) { return {x, y}; }

}  // namespace meridale
