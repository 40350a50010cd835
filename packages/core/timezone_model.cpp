/*
 * A location given by a zone name and optional coordinates, with its JSON form, equality and hash.
 * fromJson() and copyWithCoords() both go through the constructor, which fills in the solar
 * events, while plain copies keep the events they had.
 */
#include "packages/core/timezone_model.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"
#include "packages/zones/zone_database.h"

namespace meridale {

TimezoneModel::TimezoneModel(std::string timezone, std::optional<double> latitude,
                             std::optional<double> longitude)
    : LocationModel("timezone", latitude, longitude), m_timezone(std::move(timezone)) {
  // Has to wait for this constructor: in the base class's, m_timezone would not exist yet.
  populateSolarEvents();
}

// The "type" key that toJson() writes is not read here.
TimezoneModel TimezoneModel::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("TimezoneModel", json);
  auto timezone = r.text("timezone");
  auto latitude = r.optionalNumber("latitude");
  auto longitude = r.optionalNumber("longitude");
  return TimezoneModel(std::move(timezone), latitude, longitude);
}

// Both coordinates are replaced, so an empty argument clears one instead of keeping it.
LocationModelPtr TimezoneModel::copyWithCoords(std::optional<double> latitude,
                                               std::optional<double> longitude) const {
  return std::make_shared<TimezoneModel>(m_timezone, latitude, longitude);
}

ZonePtr TimezoneModel::getLocation() const { return ZoneDatabase::current().zone(m_timezone); }

nlohmann::ordered_json TimezoneModel::toJson() const {
  return {
      {"type", type()},
      {"latitude", jsonOrNull(latitude())},
      {"longitude", jsonOrNull(longitude())},
      {"timezone", m_timezone},
  };
}

// Uses the same four values as equals(); solar events count in neither.
std::size_t TimezoneModel::hash() const {
  return hashFields(type(), latitude(), longitude(), m_timezone);
}

// The cast is unchecked, so the caller must pass a TimezoneModel.
bool TimezoneModel::equals(const LocationModel& other) const {
  const auto& o = static_cast<const TimezoneModel&>(other);
  return type() == o.type() && latitude() == o.latitude() && longitude() == o.longitude() &&
         m_timezone == o.m_timezone;
}

}  // namespace meridale
