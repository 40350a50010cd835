#include "app/utils/day_fraction.h"

namespace meridale {

std::chrono::seconds dayFractionToDuration(double fraction) {
  return std::chrono::seconds(static_cast<std::int64_t>(fraction * 86400.0));
}

ZonedTime dayFractionToZonedTime(double fraction, const Zone& zone, std::int64_t nowMs) {
  CivilTime fields = zone.fieldsAt(nowMs);
  fields.hour = fields.minute = fields.second = fields.millisecond = 0;
  // Carry through local milliseconds so negative or overlong fractions change the date.
  const std::int64_t localMs = fields.toLocalMs() + dayFractionToDuration(fraction).count() * 1000;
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
