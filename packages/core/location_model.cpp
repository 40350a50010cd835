#include "packages/core/location_model.h"

#include <QDateTime>
#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "packages/core/abbr_group_model.h"
#include "packages/core/country_model.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/tamsel/record_equality.h"
#include "packages/vell_logger/stack_trace.h"
#include "packages/vell_logger/standard_output.h"

namespace meridale {

namespace {

std::string typeAsText(const nlohmann::ordered_json& json) {
  if (!json.is_object()) return "null";
  const auto it = json.find("type");
  if (it == json.end() || it->is_null()) return "null";
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

}  // namespace

LocationModelPtr LocationModel::fromJson(const nlohmann::ordered_json& json) {
  const std::string type = typeAsText(json);
  if (type == "city" || type == "geoname") {
    return std::make_shared<GeoNameModel>(GeoNameModel::fromJson(json));
  }
  if (type == "timezone") return std::make_shared<TimezoneModel>(TimezoneModel::fromJson(json));
  if (type == "timezone_offset") {
    return std::make_shared<TimezoneOffsetModel>(TimezoneOffsetModel::fromJson(json));
  }
  if (type == "country") return std::make_shared<CountryModel>(CountryModel::fromJson(json));
  if (type == "abbr_group") {
    return std::make_shared<AbbrGroupModel>(AbbrGroupModel::fromJson(json));
  }
  throw std::invalid_argument(kInvalidType + type);
}

LocationModel::LocationModel(std::string type, std::optional<double> latitude,
                             std::optional<double> longitude)
    : m_type(std::move(type)), m_latitude(latitude), m_longitude(longitude) {}

ZonePtr LocationModel::location() const {
  if (!m_location) m_location = getLocation();
  return m_location;
}

std::chrono::seconds LocationModel::offset() const {
  return location()->periodAt(QDateTime::currentMSecsSinceEpoch()).offset;
}

void LocationModel::populateSolarEvents() {
  if (!m_latitude || !m_longitude) return;
  try {
    m_solarEvents = SolarEvents::compute(*m_latitude, *m_longitude, *location(),
                                         QDateTime::currentMSecsSinceEpoch());
  } catch (const std::exception& e) {
    // Diagnostic only: the model stays usable without the day's events.
    if (consoleLogSwitchedOn())
      std::cerr << e.what() << '\n' << StackTrace::current().toString() << std::endl;
    m_solarEvents = SolarEvents();
  }
}

std::string LocationModel::zoneNameAsText(std::string zoneName) {
  std::replace(zoneName.begin(), zoneName.end(), '_', ' ');
  return zoneName;
}

bool operator==(const LocationModel& a, const LocationModel& b) {
  return sameRecordClass(a, b) && a.equals(b);
}

}  // namespace meridale
