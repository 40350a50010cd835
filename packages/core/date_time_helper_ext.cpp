/*
 * Turns clock fields into seconds and a day fraction: 18:00:00 gives 64800 seconds, and 64800 /
 * 86400 is 0.75.
 */
#include "packages/core/date_time_helper_ext.h"

namespace meridale {

namespace {
constexpr double kSecondsPerDay = 86400.0;
}

std::chrono::seconds toDuration(const CivilTime& time) {
  return std::chrono::seconds(time.hour * 3600 + time.minute * 60 + time.second);
}

double toRange(const CivilTime& time) {
  return static_cast<double>(toDuration(time).count()) / kSecondsPerDay;
}

}  // namespace meridale
