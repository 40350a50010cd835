/*
 * Takes the abbreviation and UTC offset the platform reports for this moment and turns them into a
 * zone with one period, marked not daylight-saving.
 */
#include "app/utils/system_timezone.h"

#include <ctime>

namespace meridale {

SystemTimezoneInfo getSystemTimezoneInfo() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_zone ? local.tm_zone : "UTC", std::chrono::seconds(local.tm_gmtoff)};
}

ZonePtr getSystemTimezoneLocation(const SystemTimezoneInfo& info) {
  return std::make_shared<FixedOffsetZone>(info.name, ZonePeriod{info.offset, false, info.name});
}

}  // namespace meridale
