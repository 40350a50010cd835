/*
 * Turns the rows of a reference resource into shared, immutable models in the order they are
 * stored; abbrGroups() does this once, while readAbbrGroups() makes new objects on each call.
 */
#include "packages/core/resources/abbr_groups_table.h"

#include "packages/core/resources/reference_resource.h"

namespace meridale {

namespace {

constexpr const char* kAbbrGroupsFile = "abbr_groups.json";

}  // namespace

std::vector<AbbrGroupPtr> readAbbrGroups() {
  const nlohmann::ordered_json rows = readReferenceResource(kAbbrGroupsFile);
  std::vector<AbbrGroupPtr> result;
  result.reserve(rows.size());
  for (const auto& row : rows)
    result.push_back(std::make_shared<const AbbrGroupModel>(AbbrGroupModel::fromJson(row)));
  return result;
}

const std::vector<AbbrGroupPtr>& abbrGroups() {
  // Initialisation runs once even when threads race here; if reading throws, the next call tries
  // again.
  static const std::vector<AbbrGroupPtr> rows = readAbbrGroups();
  return rows;
}

}  // namespace meridale
