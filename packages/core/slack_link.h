#pragma once

#include "packages/core/association.h"

namespace meridale {

/// A link to a Slack account, type "slack".
class SlackLink final : public Association {
 public:
  SlackLink(std::string id, std::string name, std::optional<std::string> photoUrl = std::nullopt,
            std::optional<std::string> teamId = std::nullopt,
            std::optional<std::string> teamName = std::nullopt,
            std::optional<std::string> timeZone = std::nullopt);

  /// Reads the JSON form; throws JsonReadError naming "SlackLink" and the failing key.
  static SlackLink fromJson(const nlohmann::ordered_json& json);

  const std::optional<std::string>& teamId() const { return m_teamId; }
  const std::optional<std::string>& teamName() const { return m_teamName; }
  const std::optional<std::string>& timeZone() const { return m_timeZone; }

  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const Association& other) const override;

 private:
  std::optional<std::string> m_teamId;
  std::optional<std::string> m_teamName;
  std::optional<std::string> m_timeZone;
};

}  // namespace meridale
