/*
 * Models a clock that stands at a constant distance from UTC, held as an abbreviation entry plus a
 * count of minutes. JSON passes through fromJson into the constructor and leaves through toJson,
 * and getLocation turns the minutes into a zone with one period. Nothing here changes a model once
 * it is built. The methods hash and equals go over the same fields and must stay in step.
 */
#include "packages/core/timezone_offset_model.h"

#include <limits>

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"
#include "packages/zones/fixed_offset_zone.h"

namespace meridale {

namespace {

// Offsets are taken unchecked from records; one beyond the range of seconds is clamped rather
// than left to overflow.
std::chrono::seconds toSeconds(std::chrono::minutes offset) {
  using Limits = std::numeric_limits<std::chrono::seconds::rep>;
  std::chrono::seconds::rep result;
  // The builtin reports an overflow instead of wrapping, and the sign then picks the limit: 330
  // minutes give 19800 seconds, while the largest 64-bit count of minutes gives the largest count
  // of seconds.
  if (__builtin_mul_overflow(offset.count(), 60, &result)) {
    result = offset.count() > 0 ? Limits::max() : Limits::min();
  }
  return std::chrono::seconds(result);
}

}  // namespace

TimezoneOffsetModel::TimezoneOffsetModel(AbbrUTCOffset utcOffset, std::int64_t offsetMinutes,
                                         std::optional<double> latitude,
                                         std::optional<double> longitude)
    : LocationModel("timezone_offset", latitude, longitude),
      m_utcOffset(std::move(utcOffset)),
      m_offsetMinutes(offsetMinutes),
      m_offsetDuration(offsetMinutes) {
  // Called in the body because the base with its coordinates and all members are set by then.
  populateSolarEvents();
}

TimezoneOffsetModel TimezoneOffsetModel::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("TimezoneOffsetModel", json);
  auto utcOffset = r.object("utcOffset", [](const auto& j) { return AbbrUTCOffset::fromJson(j); });
  auto offsetMinutes = readOffsetMinutes(r);
  auto latitude = r.optionalNumber("latitude");
  auto longitude = r.optionalNumber("longitude");
  return TimezoneOffsetModel(std::move(utcOffset), offsetMinutes, latitude, longitude);
}

// Also for an abbreviation typed from "UTC" ("UTC+5:30"): every fixed offset has its line.
std::optional<std::string> TimezoneOffsetModel::subtitle() const {
  return "From " + m_utcOffset.utcOffset;
}

LocationModelPtr TimezoneOffsetModel::copyWithCoords(std::optional<double> latitude,
                                                     std::optional<double> longitude) const {
  // Goes through the constructor again, so the solar events are populated for the new coordinates.
  // An absent argument clears that coordinate; it does not keep the old one.
  return std::make_shared<TimezoneOffsetModel>(m_utcOffset, m_offsetMinutes, latitude, longitude);
}

ZonePtr TimezoneOffsetModel::getLocation() const {
  // Built anew for each resolution and never added to the database.
  return std::make_shared<FixedOffsetZone>(
      m_utcOffset.name, ZonePeriod{toSeconds(m_offsetDuration), false, m_utcOffset.abbr});
}

nlohmann::ordered_json TimezoneOffsetModel::toJson() const {
  return {
      {"type", type()},
      {"latitude", jsonOrNull(latitude())},
      {"longitude", jsonOrNull(longitude())},
      {"utcOffset", m_utcOffset.toJson()},
      {"offsetMinutes", m_offsetMinutes},
  };
}

std::size_t TimezoneOffsetModel::hash() const {
  return hashFields(type(), latitude(), longitude(), m_utcOffset, m_offsetMinutes,
                    m_offsetDuration.count());
}

bool TimezoneOffsetModel::equals(const LocationModel& other) const {
  // The cast is unchecked: the caller must already know that `other` is a TimezoneOffsetModel.
  const auto& o = static_cast<const TimezoneOffsetModel&>(other);
  return type() == o.type() && latitude() == o.latitude() && longitude() == o.longitude() &&
         m_utcOffset == o.m_utcOffset && m_offsetMinutes == o.m_offsetMinutes &&
         m_offsetDuration == o.m_offsetDuration;
}

}  // namespace meridale
