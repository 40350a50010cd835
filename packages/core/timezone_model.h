#pragma once

#include "packages/core/location_model.h"

namespace meridale {

/// A location placed by an IANA zone name, type "timezone".
class TimezoneModel final : public LocationModel {
 public:
  explicit TimezoneModel(std::string timezone, std::optional<double> latitude = std::nullopt,
                         std::optional<double> longitude = std::nullopt);

  /// Reads the JSON form; throws JsonReadError naming "TimezoneModel" and the failing key.
  static TimezoneModel fromJson(const nlohmann::ordered_json& json);

  const std::string& timezone() const { return m_timezone; }

  std::string name() const override { return m_timezone; }
  std::optional<std::string> subtitle() const override { return std::nullopt; }
  LocationModelPtr copyWithCoords(std::optional<double> latitude,
                                  std::optional<double> longitude) const override;
  ZonePtr getLocation() const override;
  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const LocationModel& other) const override;

 private:
  std::string m_timezone;
};

}  // namespace meridale
