/*
 * Carries one endpoint's three strings between JSON and memory, and compares and hashes them by
 * value.
 */
#include "packages/core/supabase_client_config.h"

#include "packages/tamsel/json_reader.h"
#include "packages/tamsel/record_equality.h"

namespace meridale {

SupabaseClientConfig::SupabaseClientConfig(std::string url, std::string anonKey, std::string id)
    : url(std::move(url)), anonKey(std::move(anonKey)), id(std::move(id)) {}

SupabaseClientConfig SupabaseClientConfig::fromJson(const nlohmann::ordered_json& json) {
  const JsonReader r("SupabaseClientConfig", json);
  // Separate statements fix the reading order, so with several bad keys "id" is reported before
  // "url" and "anonKey".
  std::string id = r.text("id");
  std::string url = r.text("url");
  std::string anonKey = r.text("anonKey");
  return SupabaseClientConfig(std::move(url), std::move(anonKey), std::move(id));
}

nlohmann::ordered_json SupabaseClientConfig::toJson() const {
  return {{"url", url}, {"anonKey", anonKey}, {"id", id}};
}

bool operator==(const SupabaseClientConfig& a, const SupabaseClientConfig& b) {
  return a.id == b.id && a.url == b.url && a.anonKey == b.anonKey;
}

// Covers the same fields as operator==, so equal configurations hash alike.
std::size_t SupabaseClientConfig::hash() const { return hashFields(id, url, anonKey); }

}  // namespace meridale
