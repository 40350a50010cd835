/*
 * Implements a location made of a zone name and a country row. Both copy methods and fromJson go
 * through the one constructor, so the solar events are populated anew for each model they build.
 */
#include "packages/core/country_model.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/record_equality.h"
#include "packages/zones/zone_database.h"

namespace meridale {

CountryModel::CountryModel(std::string timezone, Country country)
    : LocationModel("country", std::nullopt, std::nullopt),
      m_timezone(std::move(timezone)),
      m_country(std::move(country)) {
  // Runs here rather than in the base constructor because m_timezone is set by now and virtual
  // calls reach this class's overrides, such as getLocation.
  populateSolarEvents();
}

CountryModel CountryModel::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("CountryModel", json);
  auto timezone = r.text("timezone");
  auto country = r.object("country", [](const auto& j) { return Country::fromJson(j); });
  return CountryModel(std::move(timezone), std::move(country));
}

CountryModel CountryModel::copyWith(std::string timezone) const {
  return CountryModel(std::move(timezone), m_country);
}

std::optional<std::string> CountryModel::subtitle() const { return zoneNameAsText(m_timezone); }

LocationModelPtr CountryModel::copyWithCoords(std::optional<double> latitude,
                                              std::optional<double> longitude) const {
  return std::make_shared<CountryModel>(m_timezone, m_country.copyWith(latitude, longitude));
}

// The zone is looked up by name in the current database at each call; this class stores only the
// name.
ZonePtr CountryModel::getLocation() const { return ZoneDatabase::current().zone(m_timezone); }

nlohmann::ordered_json CountryModel::toJson() const {
  return {{"type", type()}, {"timezone", m_timezone}, {"country", m_country.toJson()}};
}

std::size_t CountryModel::hash() const {
  return hashFields(type(), latitude(), longitude(), m_timezone, m_country);
}

bool CountryModel::equals(const LocationModel& other) const {
  // The cast is unchecked and comes before the type comparison, so callers must pass a
  // CountryModel.
  const auto& o = static_cast<const CountryModel&>(other);
  return type() == o.type() && latitude() == o.latitude() && longitude() == o.longitude() &&
         m_timezone == o.m_timezone && m_country == o.m_country;
}

}  // namespace meridale
