#include "platform/cloud_rules/document_query.h"

#include "platform/cloud_rules/field_update.h"

namespace meridale {

DocumentQuery& DocumentQuery::whereEqual(std::string field, nlohmann::ordered_json value) {
  filters.push_back({std::move(field), QueryFilter::Op::equal, std::move(value)});
  return *this;
}

DocumentQuery& DocumentQuery::whereNotEqual(std::string field, nlohmann::ordered_json value) {
  filters.push_back({std::move(field), QueryFilter::Op::notEqual, std::move(value)});
  return *this;
}

DocumentQuery& DocumentQuery::whereArrayContains(std::string field, nlohmann::ordered_json value) {
  filters.push_back({std::move(field), QueryFilter::Op::arrayContains, std::move(value)});
  return *this;
}

DocumentQuery& DocumentQuery::orderedBy(std::string field, bool descendingOrder) {
  orderBy = std::move(field);
  descending = descendingOrder;
  return *this;
}

DocumentQuery& DocumentQuery::limitedTo(int count) {
  limit = count;
  return *this;
}

FieldUpdate FieldUpdate::set(std::vector<std::string> path, nlohmann::ordered_json value) {
  return {std::move(path), Op::set, std::move(value)};
}

FieldUpdate FieldUpdate::arrayUnion(std::vector<std::string> path, nlohmann::ordered_json values) {
  return {std::move(path), Op::arrayUnion, std::move(values)};
}

FieldUpdate FieldUpdate::arrayRemove(std::vector<std::string> path, nlohmann::ordered_json values) {
  return {std::move(path), Op::arrayRemove, std::move(values)};
}

FieldUpdate FieldUpdate::remove(std::vector<std::string> path) {
  return {std::move(path), Op::remove, nullptr};
}

}  // namespace meridale
