#pragma once

#include <chrono>
#include <string>

#include "packages/zones/fixed_offset_zone.h"

namespace meridale {

/// The abbreviation the operating system gives the current local time ("CEST") and its offset.
struct SystemTimezoneInfo {
  std::string name;
  std::chrono::seconds offset{0};
};

SystemTimezoneInfo getSystemTimezoneInfo();

/// A fixed zone named by the abbreviation with the offset it has now, not daylight-saving time:
/// it keeps today's offset forever.
ZonePtr getSystemTimezoneLocation(const SystemTimezoneInfo& info = getSystemTimezoneInfo());

}  // namespace meridale
