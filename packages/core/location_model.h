#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "packages/core/solar_events.h"
#include "packages/tamsel/serializable_mixin.h"
#include "packages/zones/zone.h"

namespace meridale {

class LocationModel;
using LocationModelPtr = std::shared_ptr<const LocationModel>;

/// Where an entity is: one of TimezoneModel, TimezoneOffsetModel, GeoNameModel, CountryModel and
/// AbbrGroupModel, told apart by "type" in JSON. Models are immutable values, apart from the zone
/// they resolve on first use. Coordinates are degrees, north and east positive.
class LocationModel : public SerializableMixin {
 public:
  static constexpr const char* kInvalidType = "Invalid LocationModel type: ";
  /// Logged once per model whose zone does not resolve.
  static constexpr const char* kZoneUnresolved =
      "Time zone not found; the location is shown without a time.";

  /// The model of the kind named by the object's "type" ("city" reads as a place). Throws
  /// std::invalid_argument "Invalid LocationModel type: <type>" ("null" when missing) for any
  /// other type, and the kind reader's JsonReadError when the object does not read.
  static LocationModelPtr fromJson(const nlohmann::ordered_json& json);

  /// The kind's tag: "timezone", "timezone_offset", "geoname", "country" or "abbr_group".
  const std::string& type() const { return m_type; }
  std::optional<double> latitude() const { return m_latitude; }
  std::optional<double> longitude() const { return m_longitude; }

  /// The display name of the location.
  virtual std::string name() const = 0;
  /// The second line under the name, if the kind has one.
  virtual std::optional<std::string> subtitle() const = 0;

  /// A new model of the same kind with other coordinates (absent removes them).
  virtual LocationModelPtr copyWithCoords(std::optional<double> latitude,
                                          std::optional<double> longitude) const = 0;

  /// The resolved zone, resolved on first read and then kept. A failed resolution is kept too
  /// (unless this thread has no database loaded): it is logged once and every read throws its
  /// ZoneNotFoundError again without a new lookup.
  ZonePtr location() const;

  /// Whether `location()` gives a zone; resolves it on first use. Views ask this before they
  /// read the zone: a zone another device or a newer tzdata named may be missing here.
  bool knowsZone() const;

  /// Resolves the zone anew from the loaded zone database; throws ZoneNotFoundError when the
  /// database lacks the zone name.
  virtual ZonePtr getLocation() const = 0;

  /// The UTC offset of the resolved zone at the current instant; throws as `location()`.
  std::chrono::seconds offset() const;

  /// The sun's events of the day the model was built, computed once by the constructor; empty
  /// without coordinates or when the computation failed.
  const SolarEvents& solarEvents() const { return m_solarEvents; }
  std::optional<std::chrono::seconds> sunrise() const { return m_solarEvents.sunrise(); }
  std::optional<std::chrono::seconds> noon() const { return m_solarEvents.noon(); }
  std::optional<std::chrono::seconds> sunset() const { return m_solarEvents.sunset(); }
  bool hasSolarEvents() const { return m_solarEvents.hasSolarEvents(); }
  std::optional<double> solarDeclination() const { return m_solarEvents.solarDeclination(); }
  std::optional<double> equationOfTime() const { return m_solarEvents.equationOfTime(); }
  std::optional<double> solarNoonHour() const { return m_solarEvents.solarNoonHour(); }
  std::optional<double> solarMidnightHour() const { return m_solarEvents.solarMidnightHour(); }
  std::optional<double> sunAltitudeAtSolarNoon() const {
    return m_solarEvents.sunAltitudeAtSolarNoon();
  }
  std::optional<double> sunAltitudeAtSolarMidnight() const {
    return m_solarEvents.sunAltitudeAtSolarMidnight();
  }
  std::optional<bool> isPolarDay() const { return m_solarEvents.isPolarDay(); }

  /// The hash over the kind's equality fields.
  virtual std::size_t hash() const = 0;

  /// Equal when of the same kind with equal equality fields; the zone and solar events are not
  /// compared.
  friend bool operator==(const LocationModel& a, const LocationModel& b);

 protected:
  LocationModel(std::string type, std::optional<double> latitude, std::optional<double> longitude);

  /// The day's solar events, computed once per model for the current date in the model's zone.
  /// Each kind's constructor calls it as its last step, when every field the zone depends on is
  /// set. Never fails: a failure is printed with its stack trace and leaves no events.
  void populateSolarEvents();

  /// The zone name as a line of text: every "_" becomes a space.
  static std::string zoneNameAsText(std::string zoneName);

  /// Compares the kind's fields; `other` is of the same kind.
  virtual bool equals(const LocationModel& other) const = 0;

 private:
  std::string m_type;
  std::optional<double> m_latitude;
  std::optional<double> m_longitude;
  mutable ZonePtr m_location;
  mutable std::exception_ptr m_locationFailure;
  SolarEvents m_solarEvents;
};

}  // namespace meridale
