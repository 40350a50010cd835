/*
 * Builds, reads and writes a set of endpoints while keeping one invariant: both chosen identifiers
 * have an entry in the map. The constructor enforces it for direct callers, and fromJson checks it
 * earlier so that the error can name the JSON key.
 */
#include "packages/core/supabase_configs.h"

#include <stdexcept>

#include "packages/core/date_time_converter.h"
#include "packages/tamsel/json_reader.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;
using Configs = std::map<std::string, SupabaseClientConfig>;

constexpr const char* kNotConfigObject = "expected a JSON object for every configuration";

std::string missingEntry(const std::string& id) {
  return "no configuration under \"" + id + "\" in \"configs\"";
}

}  // namespace

SupabaseConfigs::SupabaseConfigs(std::string liteId, std::string allId, Configs configs,
                                 std::optional<QDateTime> lastUpdated)
    : m_liteId(std::move(liteId)),
      m_allId(std::move(allId)),
      m_configs(std::move(configs)),
      m_lastUpdated(lastUpdated ? *lastUpdated : QDateTime::currentDateTime()) {
  // Checks the members, since the parameters have been moved from by now. Both identifiers may
  // name the same entry.
  for (const std::string* id : {&m_liteId, &m_allId}) {
    if (!m_configs.contains(*id)) throw std::invalid_argument(missingEntry(*id));
  }
}

SupabaseConfigs SupabaseConfigs::fromJson(const Json& json) {
  const JsonReader r("SupabaseConfigs", json);
  std::string liteId = r.text("liteId");
  std::string allId = r.text("allId");
  Configs configs = r.object("configs", [](const Json& object) {
    Configs result;
    for (const auto& [id, value] : object.items()) {
      // This failure is reported under "configs" of this record, whereas an error inside an entry
      // names SupabaseClientConfig and the entry's own key.
      if (!value.is_object()) throw JsonReader::Failure(kNotConfigObject);
      result.emplace(id, SupabaseClientConfig::fromJson(value));
    }
    return result;
  });
  // A set that names a missing entry would only fail later, at use; refuse it here.
  if (!configs.contains(liteId)) r.fail("liteId", missingEntry(liteId));
  if (!configs.contains(allId)) r.fail("allId", missingEntry(allId));
  // Read last, so a bad date is reported only when everything before it is good.
  QDateTime lastUpdated = DateTimeConverter::deserialize(r.optionalInteger("lastUpdated"));
  return SupabaseConfigs(std::move(liteId), std::move(allId), std::move(configs),
                         std::move(lastUpdated));
}

Json SupabaseConfigs::toJson() const {
  Json configs = Json::object();
  // The map is sorted, so entries are written in identifier order, whatever order they were read
  // in.
  for (const auto& [id, config] : m_configs) configs[id] = config.toJson();
  return {
      {"liteId", m_liteId},
      {"allId", m_allId},
      {"configs", std::move(configs)},
      {"lastUpdated", DateTimeConverter::serialize(m_lastUpdated)},
  };
}

}  // namespace meridale
