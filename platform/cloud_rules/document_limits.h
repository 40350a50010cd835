#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud_rules/document_store_error.h"
#include "platform/cloud_rules/field_update.h"

namespace meridale {

/// The fixed bounds of what one document may hold, so that no account's data can break,
/// slow down or crash another account's reads. The server checks every write's result and
/// the client every write before it is queued.
struct DocumentLimits {
  /// Maps and lists nested in a document, its own map counting as the first level.
  static constexpr int kMaxDepth = 20;
  /// The document as compact JSON, in bytes.
  static constexpr std::size_t kMaxEncodedBytes = 1024 * 1024;
  /// Segments of a field path, and bytes of a path or of one field name.
  static constexpr std::size_t kMaxFieldPathSegments = kMaxDepth;
  static constexpr std::size_t kMaxFieldPathBytes = 1500;

  /// An "invalid-argument" error naming the limit `document` exceeds; none when it fits.
  /// Walks with its own stack and stops at the first excess, so any tree is safe to check.
  static std::optional<DocumentStoreError> checkDocument(const nlohmann::ordered_json& document);

  /// As `checkDocument` for what a write brings (its map, or each update's path and value),
  /// checked before it is merged into anything.
  static std::optional<DocumentStoreError> checkWrite(const nlohmann::ordered_json* data,
                                                      const std::vector<FieldUpdate>& updates);
};

}  // namespace meridale
