#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace meridale {

/// The server's access rules. A signed-in user reads and writes only their own account,
/// onboarding and reminder documents; an entity is read and written by its owner and the
/// users it lists and deleted only by its owner; "meta", "configs" and "changelogs" are
/// read-only. Everything else, and everything without a user, is refused.
class DocumentAccessRules {
 public:
  /// `existing` is the stored document, none when it does not exist.
  static bool canRead(const std::optional<std::string>& uid, const std::string& collection,
                      const std::string& id, const std::optional<nlohmann::ordered_json>& existing);
  /// `result` is the document as the write would leave it.
  static bool canWrite(const std::optional<std::string>& uid, const std::string& collection,
                       const std::string& id, const std::optional<nlohmann::ordered_json>& existing,
                       const nlohmann::ordered_json& result);
  static bool canDelete(const std::optional<std::string>& uid, const std::string& collection,
                        const std::string& id,
                        const std::optional<nlohmann::ordered_json>& existing);
};

}  // namespace meridale
