#pragma once

#include "packages/core/country.h"
#include "packages/core/location_model.h"

namespace meridale {

/// A location placed by a row of the countries table and one of its zones, type "country".
/// It has no coordinates of its own, whatever its country holds.
class CountryModel final : public LocationModel {
 public:
  CountryModel(std::string timezone, Country country);

  /// Reads the JSON form; throws JsonReadError naming "CountryModel" and the failing key, or the
  /// country's own error for a bad "country" object.
  static CountryModel fromJson(const nlohmann::ordered_json& json);

  const std::string& timezone() const { return m_timezone; }
  const Country& country() const { return m_country; }

  /// The same country with another zone.
  CountryModel copyWith(std::string timezone) const;

  std::string name() const override { return m_country.name; }
  /// The zone name with spaces for underscores.
  std::optional<std::string> subtitle() const override;
  /// A model whose country takes the given coordinates (absent keeps the country's own); the
  /// model itself still has none.
  LocationModelPtr copyWithCoords(std::optional<double> latitude,
                                  std::optional<double> longitude) const override;
  ZonePtr getLocation() const override;
  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const LocationModel& other) const override;

 private:
  std::string m_timezone;
  Country m_country;
};

}  // namespace meridale
