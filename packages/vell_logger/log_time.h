#pragma once

#include <chrono>
#include <string>

namespace meridale {

/// The moment of a log event; shown in local time unless converted to UTC.
using LogTime = std::chrono::system_clock::time_point;

/// ISO 8601 extended text of the moment: "2024-03-05T07:08:09.012", then three more digits
/// when the microseconds are not zero; in local time without suffix, or in UTC ending in "Z".
std::string isoDateTime(LogTime time, bool utc = false);

}  // namespace meridale
