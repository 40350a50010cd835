/*
 * Splits a zoned time into the three texts a clock draws, turns a QDateTime into a ZonedTime, and
 * compares calendar dates.
 */
#include "app/ui/clock/clock_time_text.h"

#include "app/l10n/app_date_format.h"

namespace meridale {

ClockTimeText formatClockTime(const AppDateFormat& format, bool showSeconds, const ZonedTime& at) {
  return {format.timeWithoutDayPeriod(at), showSeconds ? format.secondsSuffix(at) : QString(),
          format.dayPeriodSuffix(at)};
}

ZonedTime zonedTimeOf(const QDateTime& dateTime) {
  const std::chrono::seconds offset{dateTime.offsetFromUtc()};
  ZonedTime zoned;
  zoned.instantMs = dateTime.toMSecsSinceEpoch();
  // Shifting the instant by the offset yields the local fields: 12:00 UTC at +02:00 (7200 s, so
  // 7200000 ms) reads 14:00.
  zoned.fields = CivilTime::fromLocalMs(
      zoned.instantMs + std::chrono::duration_cast<std::chrono::milliseconds>(offset).count());
  zoned.period.offset = offset;
  return zoned;
}

bool isOtherDay(const ZonedTime& shown, const QDate& today) {
  return QDate(shown.fields.year, shown.fields.month, shown.fields.day) != today;
}

}  // namespace meridale
