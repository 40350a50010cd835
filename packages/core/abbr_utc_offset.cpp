#include "packages/core/abbr_utc_offset.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

std::int64_t readOffsetMinutes(const JsonReader& reader) {
  constexpr std::int64_t kMinutesInADay = 24 * 60;
  const std::int64_t minutes = reader.integer("offsetMinutes");
  if (minutes < -kMinutesInADay || minutes > kMinutesInADay)
    reader.fail("offsetMinutes", "expected an offset within a day of UTC");
  return minutes;
}

AbbrUTCOffset AbbrUTCOffset::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("AbbrUTCOffset", json);
  AbbrUTCOffset result;
  result.abbr = r.text("abbr");
  result.name = r.text("name");
  result.utcOffset = r.text("utcOffset");
  result.offsetMinutes = readOffsetMinutes(r);
  return result;
}

nlohmann::ordered_json AbbrUTCOffset::toJson() const {
  return {
      {"abbr", abbr}, {"name", name}, {"utcOffset", utcOffset}, {"offsetMinutes", offsetMinutes}};
}

std::size_t AbbrUTCOffset::hash() const { return hashFields(abbr, name, utcOffset, offsetMinutes); }

}  // namespace meridale
