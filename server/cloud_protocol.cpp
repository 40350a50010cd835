#include "server/cloud_protocol.h"

#include "packages/tamsel/bounded_json.h"
#include "platform/cloud_rules/document_limits.h"

namespace meridale::cloud_protocol {

using nlohmann::ordered_json;

namespace {

constexpr const char* kFilterOps[] = {"==", "!=", "array-contains"};

ProtocolError invalid(const std::string& message) {
  return ProtocolError(DocumentStoreError::kInvalidArgument, message);
}

}  // namespace

ordered_json decodeMessage(const QByteArray& bytes) {
  if (bytes.size() > kMaxMessageBytes) throw invalid("The request is larger than allowed.");
  ordered_json json;
  try {
    json = parseBoundedJson(std::string_view(bytes.constData(), bytes.size()), kMaxMessageDepth);
  } catch (const JsonTooDeepError&) {
    throw invalid("The request nests deeper than allowed.");
  } catch (const std::exception&) {
    throw invalid("The request is not valid JSON.");
  }
  if (!json.is_object()) throw invalid("The request must be a map.");
  return json;
}

std::string textOf(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_string())
    throw invalid(std::string("The request needs a text \"") + key + "\".");
  return found->get<std::string>();
}

long long integerOf(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_number_integer())
    throw invalid(std::string("The request needs a whole number \"") + key + "\".");
  return found->get<long long>();
}

DocumentQuery queryFromJson(const ordered_json& json) {
  if (!json.is_object()) throw invalid("A query must be a map.");
  DocumentQuery query(textOf(json, "collection"));
  if (query.collection.empty() || query.collection.find('/') != std::string::npos)
    throw invalid("Invalid collection.");
  if (const auto filters = json.find("filters"); filters != json.end()) {
    if (!filters->is_array()) throw invalid("The filters must be a list.");
    for (const auto& f : *filters) {
      if (!f.is_object()) throw invalid("A filter must be a map.");
      QueryFilter filter;
      filter.field = textOf(f, "field");
      if (filter.field.empty() || filter.field.size() > DocumentLimits::kMaxFieldPathBytes)
        throw invalid("Invalid filter field.");
      const std::string op = textOf(f, "op");
      int index = -1;
      for (int i = 0; i < 3; ++i)
        if (op == kFilterOps[i]) index = i;
      if (index < 0) throw invalid("Unknown filter operation.");
      filter.op = static_cast<QueryFilter::Op>(index);
      filter.value = f.value("value", ordered_json());
      query.filters.push_back(std::move(filter));
    }
  }
  if (const auto order = json.find("orderBy"); order != json.end() && !order->is_null()) {
    if (!order->is_string() || order->get_ref<const std::string&>().empty())
      throw invalid("Invalid order field.");
    query.orderBy = order->get<std::string>();
  }
  if (const auto descending = json.find("descending"); descending != json.end()) {
    if (!descending->is_boolean()) throw invalid("\"descending\" must be true or false.");
    query.descending = descending->get<bool>();
  }
  if (const auto limit = json.find("limit"); limit != json.end() && !limit->is_null()) {
    if (!limit->is_number_integer() || limit->get<long long>() < 0 ||
        limit->get<long long>() > 1'000'000)
      throw invalid("Invalid limit.");
    query.limit = limit->get<int>();
  }
  return query;
}

ordered_json queryToJson(const DocumentQuery& query) {
  ordered_json filters = ordered_json::array();
  for (const auto& f : query.filters)
    filters.push_back(
        {{"field", f.field}, {"op", kFilterOps[static_cast<int>(f.op)]}, {"value", f.value}});
  ordered_json json = {{"collection", query.collection}, {"filters", filters}};
  if (query.orderBy) json["orderBy"] = *query.orderBy;
  if (query.descending) json["descending"] = true;
  if (query.limit) json["limit"] = *query.limit;
  return json;
}

ordered_json errorBody(const std::string& code, const std::string& message) {
  return {{"error", {{"code", code}, {"message", message}}}};
}

int httpStatusFor(const std::string& code) {
  if (code == DocumentStoreError::kInvalidArgument || code == "invalid-email" ||
      code == "weak-password" || code == "invalid-action-code" || code == "expired-action-code" ||
      code == "email-already-in-use" || code == "provider-already-linked" ||
      code == "no-such-provider" || code == "missing-email")
    return 400;
  if (code == "unauthenticated" || code == "INVALID_LOGIN_CREDENTIALS" ||
      code == "wrong-password" || code == "user-mismatch" || code == "user-not-found")
    return 401;
  if (code == DocumentStoreError::kPermissionDenied || code == "requires-recent-login") return 403;
  if (code == DocumentStoreError::kNotFound) return 404;
  if (code == "too-many-requests") return 429;
  if (code == DocumentStoreError::kUnavailable) return 503;
  return 500;
}

}  // namespace meridale::cloud_protocol
