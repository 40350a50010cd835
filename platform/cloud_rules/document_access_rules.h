#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/cloud_rules/document_query.h"

namespace meridale {

/// The server's access rules. A signed-in user reads and writes only their own account,
/// onboarding and reminder documents; an entity is read and written by its owner and the
/// users it lists, deleted only by its owner, and only its owner changes who it is shared
/// with and how (a listed user may take itself off the list);
/// "meta", "configs" and "changelogs" are read-only. Everything else, and everything
/// without a user, is refused.
class DocumentAccessRules {
 public:
  /// `existing` is the stored document, none when it does not exist.
  /// Whether a collection is public reference data: readable by anyone, signed in or not.
  static bool isPublic(const std::string& collection);
  static bool canRead(const std::optional<std::string>& uid, const std::string& collection,
                      const std::string& id, const std::optional<nlohmann::ordered_json>& existing);
  /// `result` is the document as the write would leave it.
  static bool canWrite(const std::optional<std::string>& uid, const std::string& collection,
                       const std::string& id, const std::optional<nlohmann::ordered_json>& existing,
                       const nlohmann::ordered_json& result);
  static bool canDelete(const std::optional<std::string>& uid, const std::string& collection,
                        const std::string& id,
                        const std::optional<nlohmann::ordered_json>& existing);
  /// Whether the query's own filters prove that everything it can return is readable; the
  /// answer never depends on what is stored, so a refusal tells nothing about others' data.
  static bool canQuery(const std::optional<std::string>& uid, const DocumentQuery& query);
};

}  // namespace meridale
