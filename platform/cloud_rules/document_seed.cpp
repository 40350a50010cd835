/*
 * Builds the one seeded document: a map of two configurations that differ only in their id, beside
 * two fields that name their keys.
 */
#include "platform/cloud_rules/document_seed.h"

namespace meridale {

std::vector<SeededDocument> seededDocuments() {
  const auto local = [](const char* id) {
    return nlohmann::ordered_json{{"url", "local:"}, {"anonKey", ""}, {"id", id}};
  };
  return {{"configs",
           "database",
           {
               {"liteId", "lite"},
               {"allId", "all"},
               {"configs", {{"lite", local("lite")}, {"all", local("all")}}},
               {"lastUpdated", 0},
           }}};
}

}  // namespace meridale
