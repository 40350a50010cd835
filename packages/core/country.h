#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packages/core/continent.h"
#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// A row of the countries table.
struct Country : SerializableMixin {
  std::int64_t id = -1;  // GeoNames identifier; -1 when the JSON form had none
  std::string name;      // English name
  std::string code;      // ISO 3166-1 alpha-2
  std::optional<Continent> continent;
  std::optional<double> latitude;  // degrees, a representative point
  std::optional<double> longitude;
  std::vector<std::string> timezones;  // IANA zone names
  std::vector<std::string> alternateNames;

  Country(std::int64_t id, std::string name, std::string code, std::optional<Continent> continent,
          std::optional<double> latitude, std::optional<double> longitude,
          std::vector<std::string> timezones, std::vector<std::string> alternateNames);

  /// Reads the JSON form; throws JsonReadError naming "Country" and the failing key.
  static Country fromJson(const nlohmann::ordered_json& json);

  /// The continent of a code among the seven, else absent.
  static std::optional<Continent> continentFromJson(const std::optional<std::string>& code);

  /// The same row with each coordinate replaced when given and kept when absent.
  Country copyWith(std::optional<double> latitude, std::optional<double> longitude) const;

  nlohmann::ordered_json toJson() const override;

  friend bool operator==(const Country& a, const Country& b);
  std::size_t hash() const;
};

}  // namespace meridale
