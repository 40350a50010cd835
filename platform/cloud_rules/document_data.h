#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "platform/cloud_rules/document_query.h"
#include "platform/cloud_rules/document_snapshot.h"
#include "platform/cloud_rules/field_update.h"

namespace meridale {

// The cloud database's data rules, shared by the server side and the local cache so both
// compute the same document from the same writes.

/// Merges `source` into `target`: nested maps key by key, lists and scalars replaced.
void mergeDocumentData(nlohmann::ordered_json& target, const nlohmann::ordered_json& source);

/// Applies one field update to the document `data` (an object).
void applyFieldUpdate(nlohmann::ordered_json& data, const FieldUpdate& update);

/// Whether the document `data` passes every filter of `query` and has its order field.
bool matchesQuery(const nlohmann::ordered_json& data, const DocumentQuery& query);

/// Sorts matching documents by the query's order (ties and unordered queries by id) and
/// applies its limit.
void orderAndLimit(std::vector<DocumentSnapshot>& docs, const DocumentQuery& query);

/// Equality of document data that ignores the order of keys.
bool sameDocumentData(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

}  // namespace meridale
