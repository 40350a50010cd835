/*
 * Builds queries and field updates, and carries queries to and from their JSON form. The builder
 * methods change the query and return it, so calls chain; filters accumulate, while a later order
 * or limit replaces the earlier one. Writing leaves out settings that are unset, and reading gives
 * a missing one its default, so the two agree. Reading checks types and ranges as it goes and
 * throws at the first fault, so no half-read query is returned.
 */
#include "platform/cloud_rules/document_query.h"

#include "platform/cloud_rules/document_limits.h"
#include "platform/cloud_rules/document_store_error.h"
#include "platform/cloud_rules/field_update.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// In the order of QueryFilter::Op.
constexpr const char* kQueryFilterOps[] = {"==", "!=", "array-contains"};

DocumentStoreError invalidQuery(const std::string& message) {
  return DocumentStoreError(DocumentStoreError::kInvalidArgument, message);
}

// A missing key and a value of another type fail alike, so callers get a string, though it may be
// empty.
std::string queryTextOf(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_string())
    throw invalidQuery(std::string("A query needs a text \"") + key + "\".");
  return found->get<std::string>();
}

}  // namespace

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

// Sets both members, so a call with the field alone also resets an earlier descending order.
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

// `values` must be a JSON array: `DocumentWrite::fromJson` refuses an array operation with
// anything else.
FieldUpdate FieldUpdate::arrayUnion(std::vector<std::string> path, nlohmann::ordered_json values) {
  return {std::move(path), Op::arrayUnion, std::move(values)};
}

FieldUpdate FieldUpdate::arrayRemove(std::vector<std::string> path, nlohmann::ordered_json values) {
  return {std::move(path), Op::arrayRemove, std::move(values)};
}

FieldUpdate FieldUpdate::remove(std::vector<std::string> path) {
  return {std::move(path), Op::remove, nullptr};
}

ordered_json DocumentQuery::toJson() const {
  ordered_json filterList = ordered_json::array();
  for (const auto& f : filters)
    filterList.push_back(
        {{"field", f.field}, {"op", kQueryFilterOps[static_cast<int>(f.op)]}, {"value", f.value}});
  ordered_json json = {{"collection", collection}, {"filters", filterList}};
  if (orderBy) json["orderBy"] = *orderBy;
  if (descending) json["descending"] = true;
  // Tested for presence, not value, so a limit of 0 is still written.
  if (limit) json["limit"] = *limit;
  return json;
}

DocumentQuery DocumentQuery::fromJson(const ordered_json& json) {
  if (!json.is_object()) throw invalidQuery("A query must be a map.");
  DocumentQuery query(queryTextOf(json, "collection"));
  // A slash would blur where the collection ends in a "collection/id" path.
  if (query.collection.empty() || query.collection.find('/') != std::string::npos)
    throw invalidQuery("Invalid collection.");
  // A missing list means no filters, but a null one is refused, unlike a null order field or
  // limit.
  if (const auto filters = json.find("filters"); filters != json.end()) {
    if (!filters->is_array()) throw invalidQuery("The filters must be a list.");
    for (const auto& f : *filters) {
      if (!f.is_object()) throw invalidQuery("A filter must be a map.");
      QueryFilter filter;
      filter.field = queryTextOf(f, "field");
      if (filter.field.empty() || filter.field.size() > DocumentLimits::kMaxFieldPathBytes)
        throw invalidQuery("Invalid filter field.");
      const std::string op = queryTextOf(f, "op");
      int index = -1;
      // The bound is the length of the name table and must grow with it; the index found is also
      // the enum value.
      for (int i = 0; i < 3; ++i)
        if (op == kQueryFilterOps[i]) index = i;
      if (index < 0) throw invalidQuery("Unknown filter operation.");
      filter.op = static_cast<QueryFilter::Op>(index);
      // A filter without "value" gets null rather than an error.
      filter.value = f.value("value", ordered_json());
      query.filters.push_back(std::move(filter));
    }
  }
  if (const auto order = json.find("orderBy"); order != json.end() && !order->is_null()) {
    if (!order->is_string() || order->get_ref<const std::string&>().empty())
      throw invalidQuery("Invalid order field.");
    query.orderBy = order->get<std::string>();
  }
  if (const auto descending = json.find("descending"); descending != json.end()) {
    if (!descending->is_boolean()) throw invalidQuery("\"descending\" must be true or false.");
    query.descending = descending->get<bool>();
  }
  if (const auto limit = json.find("limit"); limit != json.end() && !limit->is_null()) {
    // Unsigned numbers count as integers too; one of 2^63 or more turns negative as long long and
    // is refused. The upper bound keeps the later conversion to int in range. 5.0 is a float and
    // is refused.
    if (!limit->is_number_integer() || limit->get<long long>() < 0 ||
        limit->get<long long>() > 1'000'000)
      throw invalidQuery("Invalid limit.");
    query.limit = limit->get<int>();
  }
  return query;
}

}  // namespace meridale
