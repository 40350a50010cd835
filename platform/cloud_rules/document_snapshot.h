#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace meridale {

/// Where a snapshot's state comes from.
struct SnapshotMetadata {
  /// The snapshot holds local writes the server has not confirmed yet.
  bool hasPendingWrites = false;
  /// The snapshot was built from the local cache because the server was not reachable.
  bool isFromCache = false;

  bool operator==(const SnapshotMetadata&) const = default;
};

/// One document as a read or a listener saw it.
struct DocumentSnapshot {
  std::string collection;
  std::string id;
  /// False for a document that does not exist; `data` is then null.
  bool exists = false;
  nlohmann::ordered_json data;
  SnapshotMetadata metadata;

  /// "collection/id".
  std::string path() const { return collection + "/" + id; }
};

/// The documents matching a query, in the query's order.
struct QuerySnapshot {
  std::vector<DocumentSnapshot> docs;
  SnapshotMetadata metadata;
};

}  // namespace meridale
