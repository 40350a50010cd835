/*
 * Holds what the location kinds share: choosing the kind from JSON, resolving the zone and
 * computing the day's solar events. location() calls the kind's getLocation and keeps either the
 * zone or the exception in mutable members; knowsZone, offset and populateSolarEvents all go
 * through it. With both coordinates given, populateSolarEvents already triggers that resolution
 * while the model is being built.
 */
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
#include "packages/vell_logger/vell_logger.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

constexpr std::size_t kLoggedBytes = 200;

// The start of `text`, cut between UTF-8 characters.
std::string startOf(const std::string& text) {
  if (text.size() <= kLoggedBytes) return text;
  // Bytes of the form 10xxxxxx continue a character. If a three-byte character starts at 199,
  // text[200] is such a byte, so end moves back to 199 and the character is dropped whole.
  std::size_t end = kLoggedBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A type that is not a text is rendered as JSON, 5 as "5", so that fromJson can show it in its
// error.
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
  if (m_locationFailure) std::rethrow_exception(m_locationFailure);
  if (m_location) return m_location;
  try {
    // When getLocation throws, this assignment does not happen and m_location stays null, which
    // knowsZone relies on.
    m_location = getLocation();
  } catch (const std::exception& e) {
    // A thread without a loaded database says nothing about the zone: nothing is kept.
    if (ZoneDatabase::current().names().empty()) throw;
    // The exception pointer keeps the original exception type for later rethrows. It is set before
    // logging, so the failure is kept even if logging throws.
    m_locationFailure = std::current_exception();
    // A name from outside may be any length: the log keeps its start.
    VellLogger::warning<LocationModel>(
        kZoneUnresolved,
        {.data = nlohmann::ordered_json{{"type", m_type}, {"error", startOf(e.what())}},
         .method = "location"});
    throw;
  }
  return m_location;
}

bool LocationModel::knowsZone() const {
  // Tries a lookup only while neither outcome is kept. Without a loaded database nothing is kept,
  // so a later call tries again.
  if (!m_location && !m_locationFailure) {
    try {
      location();
    } catch (const std::exception&) {
      // Kept and logged by location().
    }
  }
  return m_location != nullptr;
}

std::chrono::seconds LocationModel::offset() const {
  // Taken at the present instant, so the result can change at a daylight-saving switch although
  // the zone is kept.
  return location()->periodAt(QDateTime::currentMSecsSinceEpoch()).offset;
}

void LocationModel::populateSolarEvents() {
  // knowsZone() has to come before the location() call below: it absorbs and keeps the failure of
  // an unknown zone, which then simply means no events.
  if (!m_latitude || !m_longitude || !knowsZone()) return;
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
  // The class check comes first because an override such as GeoNameModel::equals casts `other`
  // without checking.
  return sameRecordClass(a, b) && a.equals(b);
}

}  // namespace meridale
