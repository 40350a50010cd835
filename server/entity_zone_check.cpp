#include "server/entity_zone_check.h"

#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

constexpr const char* kUnknownZone = "Unknown time zone in userLocation.timezone: \"";
// The refusal names the zone, but not a name of any length (bytes).
constexpr std::size_t kNamedChars = 64;

ZoneDatabase readSystemZones() {
  try {
    return ZoneDatabase::fromFile();
  } catch (const std::exception&) {
    return ZoneDatabase();
  }
}

// The text at "userLocation.timezone", if there is one.
const std::string* zoneNameOf(const nlohmann::ordered_json& entity) {
  if (!entity.is_object()) return nullptr;
  const auto location = entity.find("userLocation");
  if (location == entity.end() || !location->is_object()) return nullptr;
  const auto zone = location->find("timezone");
  if (zone == location->end() || !zone->is_string()) return nullptr;
  return &zone->get_ref<const std::string&>();
}

// The start of `name`, cut between characters: the answer must stay valid UTF-8.
std::string named(const std::string& name) {
  if (name.size() <= kNamedChars) return name;
  std::size_t end = kNamedChars;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end) + "…";
}

}  // namespace

std::optional<DocumentStoreError> unknownEntityZone(
    const nlohmann::ordered_json& entity, const std::optional<nlohmann::ordered_json>& before,
    const ZoneDatabase& zones) {
  if (zones.names().empty()) return std::nullopt;
  const std::string* name = zoneNameOf(entity);
  if (!name || zones.contains(*name)) return std::nullopt;
  const std::string* stored = before && !before->is_discarded() ? zoneNameOf(*before) : nullptr;
  if (stored && *stored == *name) return std::nullopt;
  return DocumentStoreError(DocumentStoreError::kInvalidArgument,
                            kUnknownZone + named(*name) + "\".");
}

const ZoneDatabase& serverZoneDatabase() {
  // Read once and never changed: every worker thread reads the same names.
  static const ZoneDatabase kZones = readSystemZones();
  return kZones;
}

}  // namespace meridale
