#pragma once

#include <vector>

#include "packages/core/location_model.h"

namespace meridale {

/// A location placed by a daylight-saving abbreviation group, type "abbr_group".
class AbbrGroupModel final : public LocationModel {
 public:
  /// The group's own fields (examples from the row for Eastern Time).
  struct Fields {
    std::string label;              // "ET"
    std::string fullName;           // "Eastern Time"
    std::string standardName;       // "Eastern Standard Time"
    std::string standardAbbr;       // "EST"
    std::string daylightName;       // "Eastern Daylight Time"
    std::string daylightAbbr;       // "EDT"
    std::string standardUtcOffset;  // "UTC-5"
    std::string daylightUtcOffset;  // "UTC-4"
    std::vector<std::string> regions;
    std::string shortDescription;
    std::string detailedDescription;
    std::optional<std::string> notes;
    std::string timezone;  // the IANA zone that stands for the group

    friend bool operator==(const Fields&, const Fields&) = default;
  };

  explicit AbbrGroupModel(Fields fields, std::optional<double> latitude = std::nullopt,
                          std::optional<double> longitude = std::nullopt);

  /// Reads the JSON form; throws JsonReadError naming "AbbrGroupModel" and the failing key.
  static AbbrGroupModel fromJson(const nlohmann::ordered_json& json);

  const Fields& fields() const { return m_fields; }
  const std::string& label() const { return m_fields.label; }
  const std::string& fullName() const { return m_fields.fullName; }
  const std::string& timezone() const { return m_fields.timezone; }

  /// Every field kept, the coordinates set to the given values (absent clears).
  AbbrGroupModel copyWith(std::optional<double> latitude, std::optional<double> longitude) const;

  std::string name() const override { return m_fields.label; }
  std::optional<std::string> subtitle() const override { return m_fields.fullName; }
  LocationModelPtr copyWithCoords(std::optional<double> latitude,
                                  std::optional<double> longitude) const override;
  ZonePtr getLocation() const override;
  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const LocationModel& other) const override;

 private:
  Fields m_fields;
};

}  // namespace meridale
