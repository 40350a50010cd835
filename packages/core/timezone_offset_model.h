#pragma once

#include "packages/core/abbr_utc_offset.h"
#include "packages/core/location_model.h"

namespace meridale {

/// A location on the fixed offset of an abbreviation-table entry, type "timezone_offset".
class TimezoneOffsetModel final : public LocationModel {
 public:
  TimezoneOffsetModel(AbbrUTCOffset utcOffset, std::int64_t offsetMinutes,
                      std::optional<double> latitude = std::nullopt,
                      std::optional<double> longitude = std::nullopt);

  /// Reads the JSON form; throws JsonReadError naming "TimezoneOffsetModel" and the failing key,
  /// or the entry's own error for a bad "utcOffset" object.
  static TimezoneOffsetModel fromJson(const nlohmann::ordered_json& json);

  const AbbrUTCOffset& utcOffset() const { return m_utcOffset; }
  /// Minutes east of UTC of the location's clock.
  std::int64_t offsetMinutes() const { return m_offsetMinutes; }
  std::chrono::minutes offsetDuration() const { return m_offsetDuration; }

  std::string name() const override { return m_utcOffset.abbr; }
  std::optional<std::string> subtitle() const override;
  LocationModelPtr copyWithCoords(std::optional<double> latitude,
                                  std::optional<double> longitude) const override;
  /// A fixed-offset zone named after the entry, with its abbreviation and no daylight time;
  /// never fails.
  ZonePtr getLocation() const override;
  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const LocationModel& other) const override;

 private:
  AbbrUTCOffset m_utcOffset;
  std::int64_t m_offsetMinutes;
  std::chrono::minutes m_offsetDuration;
};

}  // namespace meridale
