#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace meridale {

class JsonReader;

/// An entry of the time-zone abbreviation table.
struct AbbrUTCOffset {
  std::string abbr;                // "ACST"
  std::string name;                // "Australian Central Standard Time"
  std::string utcOffset;           // as shown to the user, "UTC+09:30"
  std::int64_t offsetMinutes = 0;  // east of UTC

  /// The offset as a duration; derived, so not written and not compared.
  std::chrono::minutes offset() const { return std::chrono::minutes(offsetMinutes); }

  /// Reads the JSON form; throws JsonReadError naming "AbbrUTCOffset" and the failing key.
  static AbbrUTCOffset fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;

  friend bool operator==(const AbbrUTCOffset&, const AbbrUTCOffset&) = default;
  std::size_t hash() const;
};

/// The "offsetMinutes" of a record: a whole number of minutes within a day either side of
/// UTC, which every clock on Earth is; anything else fails the reading.
std::int64_t readOffsetMinutes(const JsonReader& reader);

}  // namespace meridale
