/*
 * Loads the country rows from JSON once, shares them, and makes filtered copies for searches.
 */
#include "packages/core/resources/countries_table.h"

#include <algorithm>

#include "packages/core/resources/reference_resource.h"

namespace meridale {

namespace {

constexpr const char* kCountriesFile = "countries.json";

}  // namespace

std::vector<Country> readCountries() {
  const nlohmann::ordered_json rows = readReferenceResource(kCountriesFile);
  std::vector<Country> result;
  result.reserve(rows.size());
  for (const auto& row : rows) result.push_back(Country::fromJson(row));
  return result;
}

const std::vector<Country>& countries() {
  static const std::vector<Country> rows = readCountries();
  return rows;
}

std::vector<Country> searchableCountries(
    const std::function<bool(const std::string&)>& isKnownZone) {
  std::vector<Country> result;
  for (const Country& row : countries()) {
    // Zones are erased from a copy, since countries() hands every caller the same rows.
    Country copy = row;
    std::erase_if(copy.timezones, [&](const std::string& zone) { return !isKnownZone(zone); });
    // Tested after the erase, so a row that had no zones to begin with is left out too.
    if (!copy.timezones.empty()) result.push_back(std::move(copy));
  }
  return result;
}

}  // namespace meridale
