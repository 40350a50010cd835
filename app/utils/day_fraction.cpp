#include "app/utils/day_fraction.h"

#include <cmath>

namespace meridale {

namespace {
// Far above the rounding error of fractions built by adding and subtracting steps, far below
// any time a person picks.
constexpr double kWholeSecondTolerance = 1e-6;
}  // namespace

std::chrono::seconds dayFractionToDuration(double fraction) {
  const double seconds = fraction * 86400.0;
  // Steps of 1/96 added up land a hair below a quarter hour; that is still the quarter hour.
  const double nearest = std::round(seconds);
  if (std::abs(seconds - nearest) < kWholeSecondTolerance)
    return std::chrono::seconds(static_cast<std::int64_t>(nearest));
  return std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

ZonedTime dayFractionToZonedTime(double fraction, const Zone& zone, std::int64_t nowMs) {
  CivilTime fields = zone.fieldsAt(nowMs);
  fields.hour = fields.minute = fields.second = fields.millisecond = 0;
  // Carry through local milliseconds so negative or overlong fractions change the date.
  const std::int64_t localMs = fields.toLocalMs() + dayFractionToDuration(fraction).count() * 1000;
  return zone.at(zone.instantOf(CivilTime::fromLocalMs(localMs)));
}

ZonedTime dayFractionNear(double fraction, const Zone& zone, std::int64_t shownMs) {
  constexpr double kMsPerDay = 86'400'000.0;
  const std::int64_t shownLocalMs = zone.fieldsAt(shownMs).toLocalMs();
  // The midnight from which the fraction comes closest to the shown wall clock.
  const double days = std::round((double(shownLocalMs) - fraction * kMsPerDay) / kMsPerDay);
  const std::int64_t midnightLocalMs = std::int64_t(days) * std::int64_t(kMsPerDay);
  const std::int64_t localMs = midnightLocalMs + dayFractionToDuration(fraction).count() * 1000;
  return zone.at(zone.instantOf(CivilTime::fromLocalMs(localMs)));
}

ZonedTime zonedCopy(const ZonedTime& time, const Zone& zone, const ZonedFields& fields) {
  CivilTime civil = time.fields;
  civil.year = fields.year.value_or(civil.year);
  civil.month = fields.month.value_or(civil.month);
  civil.day = fields.day.value_or(civil.day);
  civil.hour = fields.hour.value_or(civil.hour);
  civil.minute = fields.minute.value_or(civil.minute);
  civil.second = fields.second.value_or(civil.second);
  civil.millisecond = fields.millisecond.value_or(civil.millisecond);
  return zone.at(zone.instantOf(CivilTime::fromLocalMs(civil.toLocalMs())));
}

}  // namespace meridale
