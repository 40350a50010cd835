/*
 * Formats a clock moment as ISO text by splitting it into whole seconds for the calendar fields
 * and leftover microseconds for the fraction.
 */
#include "packages/vell_logger/log_time.h"

#include <cstdio>
#include <ctime>

namespace meridale {

std::string isoDateTime(LogTime time, bool utc) {
  using namespace std::chrono;
  const auto sinceEpoch = duration_cast<microseconds>(time.time_since_epoch());
  // Floor rather than truncation keeps the remainder non-negative before 1970: -1.5 s splits into
  // -2 s and 500000 microseconds.
  const auto wholeSeconds = floor<seconds>(sinceEpoch);
  const long long micros = (sinceEpoch - wholeSeconds).count();
  const std::time_t t = static_cast<std::time_t>(wholeSeconds.count());
  std::tm fields{};
  if (utc)
    gmtime_r(&t, &fields);
  else
    localtime_r(&t, &fields);

  char text[64];
  // The clock's range (years 1678 to 2261) never needs the six-digit year form.
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld",
                        fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                        fields.tm_min, fields.tm_sec, micros / 1000);
  // With 345678 microseconds the text already ends in ".345" and this appends "678"; with 345000
  // nothing is added.
  if (micros % 1000 != 0) n += std::snprintf(text + n, sizeof text - n, "%03lld", micros % 1000);
  std::string result(text, n);
  if (utc) result += 'Z';
  return result;
}

}  // namespace meridale
