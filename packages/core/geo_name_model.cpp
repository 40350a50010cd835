/*
 * Implements the location kind for a searched place, whose zone is looked up by name. JSON passes
 * through fromJson into the constructor, which stores the fields and then asks the base class for
 * solar events; with both coordinates present, that resolves the zone by calling back into
 * getLocation here. hash and equals cover the same ten fields, so a field added to one belongs in
 * the other.
 */
#include "packages/core/geo_name_model.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"
#include "packages/zones/zone_database.h"
#include "packages/zones/zone_not_found_error.h"

namespace meridale {

namespace {
constexpr const char* kRecord = "GeoNameModel";
}  // namespace

GeoNameModel::GeoNameModel(std::int64_t id, std::string name, std::optional<std::string> country,
                           std::string countryCode, std::string timezone,
                           std::optional<double> latitude, std::optional<double> longitude,
                           std::vector<std::string> intermediateNames,
                           std::vector<std::string> alternateNames)
    : LocationModel("geoname", latitude, longitude),
      m_id(id),
      m_name(std::move(name)),
      m_country(std::move(country)),
      m_countryCode(std::move(countryCode)),
      m_timezone(std::move(timezone)),
      m_intermediateNames(std::move(intermediateNames)),
      m_alternateNames(std::move(alternateNames)) {
  // Must stay last: it can reach getLocation, which reads m_timezone and m_id. The virtual call
  // made during construction finds this class's override because the base part is already
  // complete.
  populateSolarEvents();
}

std::optional<std::string> GeoNameModel::readCountry(const nlohmann::ordered_json& json,
                                                     const std::string& key) {
  // A "country" that is present but not a text, such as a nested object, is passed over rather
  // than rejected, and the fallback key decides.
  const JsonReader r(kRecord, json);
  if (const auto* value = r.value(key); value && value->is_string()) {
    return value->get<std::string>();
  }
  return r.optionalText("cou_name_en");
}

GeoNameModel GeoNameModel::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r(kRecord, json);
  auto id = r.integer("geoname_id");
  auto name = r.text("name");
  auto country = readCountry(json, "country");
  auto countryCode = r.text("country_code");
  auto latitude = r.optionalNumber("latitude");
  auto longitude = r.optionalNumber("longitude");
  auto timezone = r.text("timezone");
  // An absent list becomes an empty one, so the model does not distinguish the two.
  auto intermediateNames =
      r.optionalTexts("intermediate_names").value_or(std::vector<std::string>{});
  auto alternateNames = r.optionalTexts("alternate_names").value_or(std::vector<std::string>{});
  return GeoNameModel(id, std::move(name), std::move(country), std::move(countryCode),
                      std::move(timezone), latitude, longitude, std::move(intermediateNames),
                      std::move(alternateNames));
}

std::optional<std::string> GeoNameModel::subtitle() const { return zoneNameAsText(m_timezone); }

// Goes through the constructor instead of changing a copy, so the solar events are computed for
// the new coordinates and the new model resolves its own zone.
LocationModelPtr GeoNameModel::copyWithCoords(std::optional<double> latitude,
                                              std::optional<double> longitude) const {
  return std::make_shared<GeoNameModel>(m_id, m_name, m_country, m_countryCode, m_timezone,
                                        latitude, longitude, m_intermediateNames, m_alternateNames);
}

ZonePtr GeoNameModel::getLocation() const {
  // Looks the name up on each call; keeping the result is left to location() in the base class.
  if (ZonePtr zone = ZoneDatabase::current().find(m_timezone)) return zone;
  throw ZoneNotFoundError(m_timezone,
                          kTimezoneNotFound + std::to_string(m_id) + " | " + m_timezone);
}

nlohmann::ordered_json GeoNameModel::toJson() const {
  // The constructor fixes the type, so a place read as "city" is written back as "geoname".
  return {
      {"type", type()},
      {"latitude", jsonOrNull(latitude())},
      {"longitude", jsonOrNull(longitude())},
      {"geoname_id", m_id},
      {"alternate_names", m_alternateNames},
      {"name", m_name},
      {"country_code", m_countryCode},
      {"country", jsonOrNull(m_country)},
      {"timezone", m_timezone},
      {"intermediate_names", m_intermediateNames},
  };
}

std::size_t GeoNameModel::hash() const {
  return hashFields(type(), latitude(), longitude(), m_id, m_name, m_countryCode, m_alternateNames,
                    m_country, m_timezone, m_intermediateNames);
}

bool GeoNameModel::equals(const LocationModel& other) const {
  // The cast is unchecked and relies on operator== having matched the classes first. The name
  // lists compare in order, so the same names in another order make the models unequal.
  const auto& o = static_cast<const GeoNameModel&>(other);
  return type() == o.type() && latitude() == o.latitude() && longitude() == o.longitude() &&
         m_id == o.m_id && m_name == o.m_name && m_countryCode == o.m_countryCode &&
         m_alternateNames == o.m_alternateNames && m_country == o.m_country &&
         m_timezone == o.m_timezone && m_intermediateNames == o.m_intermediateNames;
}

}  // namespace meridale
