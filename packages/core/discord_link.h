#pragma once

#include "packages/core/association.h"

namespace meridale {

/// A link to a Discord account, type "discord".
class DiscordLink final : public Association {
 public:
  DiscordLink(std::string id, std::string name, std::optional<std::string> photoUrl,
              std::string serverId);

  /// Reads the JSON form; throws JsonReadError naming "DiscordLink" and the failing key.
  static DiscordLink fromJson(const nlohmann::ordered_json& json);

  const std::string& serverId() const { return m_serverId; }

  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const Association& other) const override;

 private:
  std::string m_serverId;
};

}  // namespace meridale
