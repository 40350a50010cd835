/*
 * Converts between milliseconds since 1970-01-01 00:00 in local time and calendar fields, with no
 * zone applied. fromLocalMs gives fields in their normal ranges; toLocalMs also takes fields
 * outside them and carries the excess over.
 */
#include "packages/zones/civil_time.h"

#include <stdexcept>

namespace meridale {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date (Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years start in March here, so January and February belong to the year before and a leap day
  // comes last.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  // Rounds towards minus infinity where C++ division rounds towards zero: -1 by 12 gives -1, not
  // 0.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

CivilTime CivilTime::fromLocalMs(std::int64_t localMs) {
  // Quotient and remainder separately: days * kMsPerDay can overflow near the limits.
  std::int64_t days = localMs / kMsPerDay;
  std::int64_t msOfDay = localMs % kMsPerDay;
  // Before 1970 the remainder can be negative: -1 ms becomes day -1 and 86399999 ms, the last
  // millisecond of 1969.
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }

  // Hinnant's civil_from_days.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2);

  CivilTime t;
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(msOfDay / 3'600'000);
  msOfDay %= 3'600'000;
  t.minute = static_cast<int>(msOfDay / 60'000);
  msOfDay %= 60'000;
  t.second = static_cast<int>(msOfDay / 1000);
  t.millisecond = static_cast<int>(msOfDay % 1000);
  return t;
}

std::int64_t CivilTime::toLocalMs() const {
  // Normalise the month first so that daysFromCivil sees 1..12.
  const std::int64_t months = static_cast<std::int64_t>(year) * 12 + (month - 1);
  // Month 0 of 2024 gives 24287 months, hence year 2023 and month 12.
  const std::int64_t y = floorDiv(months, 12);
  const std::int64_t m = months - y * 12 + 1;
  // Counted from the first, so day 0 is the last day of the month before.
  const std::int64_t days = daysFromCivil(y, m, 1) + (day - 1);
  // 128 bits, so that the sum cannot overflow before the range check.
  const __int128 ms =
      static_cast<__int128>(days) * kMsPerDay + static_cast<__int128>(hour) * 3'600'000 +
      static_cast<__int128>(minute) * 60'000 + static_cast<__int128>(second) * 1000 + millisecond;
  if (ms > INT64_MAX || ms < INT64_MIN) throw std::range_error("Date-time out of range");
  return static_cast<std::int64_t>(ms);
}

}  // namespace meridale
