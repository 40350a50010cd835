/*
 * Reads, writes, compares and copies country rows. The JSON form holds the continent only as its
 * code, so fromJson goes through continentFromJson to rebuild the id and name from the continent
 * table, and toJson writes just the code back. A code outside that table is read as absent and
 * therefore written back as null.
 */
#include "packages/core/country.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

Country::Country(std::int64_t id, std::string name, std::string code,
                 std::optional<Continent> continent, std::optional<double> latitude,
                 std::optional<double> longitude, std::vector<std::string> timezones,
                 std::vector<std::string> alternateNames)
    : id(id),
      name(std::move(name)),
      code(std::move(code)),
      continent(std::move(continent)),
      latitude(latitude),
      longitude(longitude),
      timezones(std::move(timezones)),
      alternateNames(std::move(alternateNames)) {}

Country Country::fromJson(const nlohmann::ordered_json& json) {
  // The keys are read one by one into locals, so when several are bad the error names the first in
  // this order. The row is built only after all of them have been read.
  const JsonReader r("Country", json);
  auto id = r.optionalInteger("id").value_or(-1);
  auto name = r.text("name");
  auto code = r.text("code");
  auto continent = continentFromJson(r.optionalText("continent"));
  auto latitude = r.optionalNumber("latitude");
  auto longitude = r.optionalNumber("longitude");
  auto timezones = r.texts("timezones");
  auto alternateNames = r.optionalTexts("alternate_names").value_or(std::vector<std::string>{});
  return Country(id, std::move(name), std::move(code), std::move(continent), latitude, longitude,
                 std::move(timezones), std::move(alternateNames));
}

std::optional<Continent> Country::continentFromJson(const std::optional<std::string>& code) {
  if (!code) return std::nullopt;
  return Continent::fromCode(*code);
}

Country Country::copyWith(std::optional<double> newLatitude,
                          std::optional<double> newLongitude) const {
  Country copy = *this;
  // An absent argument means keep, so this method can replace a coordinate but cannot clear one.
  if (newLatitude) copy.latitude = newLatitude;
  if (newLongitude) copy.longitude = newLongitude;
  return copy;
}

nlohmann::ordered_json Country::toJson() const {
  return {
      {"id", id},
      {"name", name},
      {"code", code},
      {"latitude", jsonOrNull(latitude)},
      {"longitude", jsonOrNull(longitude)},
      {"timezones", timezones},
      {"alternate_names", alternateNames},
      {"continent", continent ? nlohmann::ordered_json(continent->code) : nullptr},
  };
}

bool operator==(const Country& a, const Country& b) {
  return a.id == b.id && a.code == b.code && a.name == b.name && a.continent == b.continent &&
         a.latitude == b.latitude && a.longitude == b.longitude && a.timezones == b.timezones &&
         a.alternateNames == b.alternateNames;
}

std::size_t Country::hash() const {
  // Covers the same eight fields as operator==. A field added to the hash but not to the
  // comparison would let equal rows hash differently.
  return hashFields(id, code, name, continent, latitude, longitude, timezones, alternateNames);
}

}  // namespace meridale
