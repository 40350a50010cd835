/*
 * Implements a location described by a time zone abbreviation group: reading and writing JSON,
 * copying with other coordinates, hashing and comparing. Reading and copyWith both end in the one
 * constructor, which also fills in the solar events. The fields are listed separately for reading,
 * writing and hashing, so a new one must be added to each, while equality picks it up through the
 * defaulted operator of Fields.
 */
#include "packages/core/abbr_group_model.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/json_writer.h"
#include "packages/tamsel/record_equality.h"
#include "packages/zones/zone_database.h"

namespace meridale {

AbbrGroupModel::AbbrGroupModel(Fields fields, std::optional<double> latitude,
                               std::optional<double> longitude)
    : LocationModel("abbr_group", latitude, longitude), m_fields(std::move(fields)) {
  // By now the base and m_fields are both initialised, so whatever this reads from the object is
  // in place.
  populateSolarEvents();
}

AbbrGroupModel AbbrGroupModel::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("AbbrGroupModel", json);
  Fields f;
  f.label = r.text("label");
  f.fullName = r.text("fullName");
  f.standardName = r.text("standardName");
  f.standardAbbr = r.text("standardAbbr");
  f.daylightName = r.text("daylightName");
  f.daylightAbbr = r.text("daylightAbbr");
  f.standardUtcOffset = r.text("standardUtcOffset");
  f.daylightUtcOffset = r.text("daylightUtcOffset");
  f.regions = r.texts("regions");
  f.shortDescription = r.text("shortDescription");
  f.detailedDescription = r.text("detailedDescription");
  // Notes and the two coordinates are the values read as optional. The "type" entry that toJson
  // writes is not checked here.
  f.notes = r.optionalText("notes");
  f.timezone = r.text("timezone");
  auto latitude = r.optionalNumber("latitude");
  auto longitude = r.optionalNumber("longitude");
  return AbbrGroupModel(std::move(f), latitude, longitude);
}

AbbrGroupModel AbbrGroupModel::copyWith(std::optional<double> latitude,
                                        std::optional<double> longitude) const {
  // Uses the constructor instead of copying the object, so the solar events are filled in anew for
  // the new coordinates.
  return AbbrGroupModel(m_fields, latitude, longitude);
}

LocationModelPtr AbbrGroupModel::copyWithCoords(std::optional<double> latitude,
                                                std::optional<double> longitude) const {
  return std::make_shared<AbbrGroupModel>(copyWith(latitude, longitude));
}

ZonePtr AbbrGroupModel::getLocation() const {
  // Looked up on each call and not stored, so the answer follows the database that is current at
  // that time.
  return ZoneDatabase::current().zone(m_fields.timezone);
}

nlohmann::ordered_json AbbrGroupModel::toJson() const {
  const Fields& f = m_fields;
  // Absent notes or coordinates keep their keys, so the object has the same 16 entries in the same
  // order for every model.
  return {
      {"type", type()},
      {"latitude", jsonOrNull(latitude())},
      {"longitude", jsonOrNull(longitude())},
      {"label", f.label},
      {"fullName", f.fullName},
      {"standardName", f.standardName},
      {"standardAbbr", f.standardAbbr},
      {"daylightName", f.daylightName},
      {"daylightAbbr", f.daylightAbbr},
      {"standardUtcOffset", f.standardUtcOffset},
      {"daylightUtcOffset", f.daylightUtcOffset},
      {"regions", f.regions},
      {"shortDescription", f.shortDescription},
      {"detailedDescription", f.detailedDescription},
      {"notes", jsonOrNull(f.notes)},
      {"timezone", f.timezone},
  };
}

std::size_t AbbrGroupModel::hash() const {
  const Fields& f = m_fields;
  // Covers the same values as equals(), so equal models get equal hashes; keep the two in step.
  return hashFields(type(), latitude(), longitude(), f.label, f.fullName, f.standardName,
                    f.standardAbbr, f.daylightName, f.daylightAbbr, f.standardUtcOffset,
                    f.daylightUtcOffset, f.regions, f.shortDescription, f.detailedDescription,
                    f.notes, f.timezone);
}

bool AbbrGroupModel::equals(const LocationModel& other) const {
  // The caller must have made sure that other is an AbbrGroupModel, as the cast does not check it.
  // Coordinates are compared exactly, without a tolerance.
  const auto& o = static_cast<const AbbrGroupModel&>(other);
  return type() == o.type() && latitude() == o.latitude() && longitude() == o.longitude() &&
         m_fields == o.m_fields;
}

}  // namespace meridale
