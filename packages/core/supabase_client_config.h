#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// One backend endpoint of the place search.
struct SupabaseClientConfig : SerializableMixin {
  std::string url;
  std::string anonKey;  // the backend's anonymous access token
  std::string id;       // also its key in SupabaseConfigs::configs

  SupabaseClientConfig(std::string url, std::string anonKey, std::string id);

  /// Reads the JSON form; throws JsonReadError naming "SupabaseClientConfig" and the failing key.
  static SupabaseClientConfig fromJson(const nlohmann::ordered_json& json);

  /// "url", "anonKey", "id".
  nlohmann::ordered_json toJson() const override;

  friend bool operator==(const SupabaseClientConfig& a, const SupabaseClientConfig& b);
  std::size_t hash() const;
};

}  // namespace meridale
