#pragma once

#include <QDateTime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "packages/core/supabase_client_config.h"
#include "packages/tamsel/serializable_mixin.h"

namespace meridale {

/// The backends of the place search and which of them serves lite and full searches. A set
/// always holds the entries that `liteId` and `allId` name, so `lite()` and `all()` cannot fail.
/// Sets have no equality of their own.
class SupabaseConfigs : public SerializableMixin {
 public:
  /// Throws std::invalid_argument when `configs` lacks the entry of `liteId` or `allId`.
  /// Without `lastUpdated` the set is dated now (local time).
  SupabaseConfigs(std::string liteId, std::string allId,
                  std::map<std::string, SupabaseClientConfig> configs,
                  std::optional<QDateTime> lastUpdated = std::nullopt);

  /// Reads the JSON form; throws JsonReadError naming "SupabaseConfigs" and the failing key,
  /// including "liteId" or "allId" when "configs" has no entry under that identifier. A missing
  /// "lastUpdated" reads as now.
  static SupabaseConfigs fromJson(const nlohmann::ordered_json& json);

  /// "liteId", "allId", "configs", "lastUpdated" (ms since the epoch).
  nlohmann::ordered_json toJson() const override;

  const std::string& liteId() const { return m_liteId; }
  const std::string& allId() const { return m_allId; }
  const std::map<std::string, SupabaseClientConfig>& configs() const { return m_configs; }
  const QDateTime& lastUpdated() const { return m_lastUpdated; }

  /// The configuration for lite searches, the entry under `liteId`.
  const SupabaseClientConfig& lite() const { return m_configs.at(m_liteId); }
  /// The configuration for full searches, the entry under `allId`.
  const SupabaseClientConfig& all() const { return m_configs.at(m_allId); }

 private:
  std::string m_liteId;
  std::string m_allId;
  std::map<std::string, SupabaseClientConfig> m_configs;
  QDateTime m_lastUpdated;
};

}  // namespace meridale
