#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace meridale {

/// A document every server starts with.
struct SeededDocument {
  std::string collection;
  std::string id;
  nlohmann::ordered_json data;
};

/// The seed's name, bumped when it gains documents so existing servers receive only the
/// new ones.
constexpr const char* kDocumentSeedName = "place-search-configs";

/// The documents every server starts with: "configs"/"database", the place-search
/// configuration with "lite" and "all" both on the embedded place table.
std::vector<SeededDocument> seededDocuments();

}  // namespace meridale
