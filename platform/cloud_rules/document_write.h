#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud_rules/document_store_error.h"
#include "platform/cloud_rules/field_update.h"

namespace meridale {

/// Longest collection name or document id, in bytes: a longer one would pass the
/// database's index row limit.
constexpr size_t kMaxPathSegmentBytes = 1500;

/// Throws `DocumentStoreError` ("invalid-argument") unless `collection` and `id` are
/// non-empty, at most `kMaxPathSegmentBytes` long, contain no "/" and no NUL and are not
/// "." or "..".
void validateDocumentPath(const std::string& collection, const std::string& id);

/// One write of a client, as its queue keeps it and as it travels to the server.
struct DocumentWrite {
  /// `create` makes a document only where the server holds none.
  enum class Kind { set, merge, update, remove, create };
  Kind kind = Kind::set;
  std::string collection;
  std::string id;
  /// The map a set, merge or create brings; null for the others.
  nlohmann::ordered_json data;
  std::vector<FieldUpdate> updates;

  /// {"kind", "collection", "id", "data", "updates": [{"path", "op", "value"}]}.
  nlohmann::ordered_json toJson() const;
  /// Reads `toJson`'s form; throws `DocumentStoreError` ("invalid-argument") naming what is
  /// wrong: an unknown kind or operation, a bad path, a set without a map, an array
  /// operation without a list.
  static DocumentWrite fromJson(const nlohmann::ordered_json& json);

  /// The document as this write leaves it on top of `exists`/`data`, as a client shows it
  /// before the server answers: an update of a missing document leaves it missing, a create
  /// leaves a present one as it is.
  void applyTo(bool& exists, nlohmann::ordered_json& data) const;
};

/// What the server makes of a write: the refusal, or the document it leaves (none when the
/// write deletes it).
struct WriteVerdict {
  std::optional<DocumentStoreError> error;
  std::optional<nlohmann::ordered_json> result;
};

/// Judges `write` by `uid` on the stored document `existing` (none when missing, a discarded
/// value when it cannot be read): the limits, the access rules, "not-found" for an update
/// of a missing document, "already-exists" for a create of a present one and "data-loss" for
/// content that a write needs but cannot be read.
WriteVerdict judgeWrite(const std::optional<std::string>& uid, const DocumentWrite& write,
                        const std::optional<nlohmann::ordered_json>& existing);

/// The error the access rules refuse with.
DocumentStoreError permissionDeniedError();
/// The error of a stored document that can no longer be read.
DocumentStoreError dataLossError(const std::string& collection, const std::string& id);

}  // namespace meridale
