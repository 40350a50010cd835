#pragma once

#include "packages/core/association.h"

namespace meridale {

/// A link to a GitHub account, type "github".
class GithubLink final : public Association {
 public:
  GithubLink(std::string id, std::string name, std::optional<std::string> photoUrl,
             std::string username);

  /// Reads the JSON form; throws JsonReadError naming "GithubLink" and the failing key.
  static GithubLink fromJson(const nlohmann::ordered_json& json);

  const std::string& username() const { return m_username; }

  nlohmann::ordered_json toJson() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const Association& other) const override;

 private:
  std::string m_username;
};

}  // namespace meridale
