#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace meridale {

/// A condition on one top-level field of a document.
struct QueryFilter {
  enum class Op { equal, notEqual, arrayContains };
  std::string field;
  Op op = Op::equal;
  nlohmann::ordered_json value;
};

/// Documents of one collection matching every filter, ordered by a field (else by document
/// id) and cut to a limit. A not-equal filter matches only documents that have the field.
struct DocumentQuery {
  explicit DocumentQuery(std::string collectionName = {}) : collection(std::move(collectionName)) {}

  std::string collection;
  std::vector<QueryFilter> filters;
  /// Top-level field to order by; documents lacking it are left out, as the cloud does.
  std::optional<std::string> orderBy;
  bool descending = false;
  std::optional<int> limit;

  DocumentQuery& whereEqual(std::string field, nlohmann::ordered_json value);
  DocumentQuery& whereNotEqual(std::string field, nlohmann::ordered_json value);
  DocumentQuery& whereArrayContains(std::string field, nlohmann::ordered_json value);
  DocumentQuery& orderedBy(std::string field, bool descendingOrder = false);
  DocumentQuery& limitedTo(int count);

  /// The wire form: {"collection", "filters": [{"field", "op": "==" | "!=" | "array-contains",
  /// "value"}], "orderBy", "descending", "limit"}.
  nlohmann::ordered_json toJson() const;
  /// Reads `toJson`'s form; throws `DocumentStoreError` ("invalid-argument") naming what is
  /// wrong.
  static DocumentQuery fromJson(const nlohmann::ordered_json& json);
};

}  // namespace meridale
