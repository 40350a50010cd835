#pragma once

#include <vector>

#include "packages/core/location_model.h"

namespace meridale {

/// A place found by place search, type "geoname" (the legacy "city" reads as one).
class GeoNameModel final : public LocationModel {
 public:
  static constexpr const char* kTimezoneNotFound = "Timezone not found for GeoNameModel: id: ";

  GeoNameModel(std::int64_t id, std::string name, std::optional<std::string> country,
               std::string countryCode, std::string timezone, std::optional<double> latitude,
               std::optional<double> longitude, std::vector<std::string> intermediateNames = {},
               std::vector<std::string> alternateNames = {});

  /// Reads the JSON form (also a place-search result row); throws JsonReadError naming
  /// "GeoNameModel" and the failing key.
  static GeoNameModel fromJson(const nlohmann::ordered_json& json);

  /// The value read for "country": the object's `key` when it is a text, else its
  /// "cou_name_en", which must be a text or absent.
  static std::optional<std::string> readCountry(const nlohmann::ordered_json& json,
                                                const std::string& key);

  /// The GeoNames identifier of the place.
  std::int64_t id() const { return m_id; }
  std::optional<std::string> country() const { return m_country; }
  const std::string& countryCode() const { return m_countryCode; }
  const std::string& timezone() const { return m_timezone; }
  const std::vector<std::string>& intermediateNames() const { return m_intermediateNames; }
  const std::vector<std::string>& alternateNames() const { return m_alternateNames; }

  std::string name() const override { return m_name; }
  /// The zone name with spaces for underscores.
  std::optional<std::string> subtitle() const override;
  LocationModelPtr copyWithCoords(std::optional<double> latitude,
                                  std::optional<double> longitude) const override;
  /// Throws ZoneNotFoundError "Timezone not found for GeoNameModel: id: <id> | <zone>".
  ZonePtr getLocation() const override;
  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const LocationModel& other) const override;

 private:
  std::int64_t m_id;
  std::string m_name;
  std::optional<std::string> m_country;
  std::string m_countryCode;
  std::string m_timezone;
  std::vector<std::string> m_intermediateNames;
  std::vector<std::string> m_alternateNames;
};

}  // namespace meridale
