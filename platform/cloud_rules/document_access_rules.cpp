#include "platform/cloud_rules/document_access_rules.h"

#include <algorithm>
#include <array>

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr std::array kReadOnlyCollections{"meta", "configs", "changelogs"};
constexpr std::array kOwnDocumentCollections{"accounts", "onboarding"};

bool isOneOf(const std::string& collection, const auto& list) {
  return std::find(list.begin(), list.end(), collection) != list.end();
}

// The field's value, null when the document lacks it.
ordered_json fieldOf(const ordered_json& data, const char* field) {
  auto found = data.find(field);
  return found == data.end() ? ordered_json() : *found;
}

bool textFieldIs(const ordered_json& data, const char* field, const std::string& value) {
  auto found = data.find(field);
  return found != data.end() && found->is_string() && found->get<std::string>() == value;
}

// The user's own entity has their uid as id; a shared one names its owner.
bool ownsEntity(const std::string& uid, const std::string& id, const ordered_json& data) {
  return id == uid || textFieldIs(data, "owner", uid);
}

bool takesPartInEntity(const std::string& uid, const std::string& id, const ordered_json& data) {
  if (ownsEntity(uid, id, data)) return true;
  auto users = data.find("users");
  return users != data.end() && users->is_array() &&
         std::find(users->begin(), users->end(), uid) != users->end();
}

bool hasFilter(const DocumentQuery& query, const char* field, QueryFilter::Op op,
               const std::string& value) {
  return std::any_of(query.filters.begin(), query.filters.end(), [&](const QueryFilter& f) {
    return f.field == field && f.op == op && f.value.is_string() &&
           f.value.get<std::string>() == value;
  });
}

}  // namespace

bool DocumentAccessRules::isPublic(const std::string& collection) {
  return isOneOf(collection, kReadOnlyCollections);
}

bool DocumentAccessRules::canRead(const std::optional<std::string>& uid,
                                  const std::string& collection, const std::string& id,
                                  const std::optional<ordered_json>& existing) {
  // Reference data (backend configurations, versions, changelogs) is public: start-up reads the
  // configurations before anyone signs in to choose between "/welcome" and "/internet-required".
  if (isPublic(collection)) return true;
  if (!uid || uid->empty()) return false;
  if (isOneOf(collection, kOwnDocumentCollections)) return id == *uid;
  if (collection == "entities") return !existing || takesPartInEntity(*uid, id, *existing);
  if (collection == "reminders") return !existing || textFieldIs(*existing, "userId", *uid);
  return false;
}

bool DocumentAccessRules::canWrite(const std::optional<std::string>& uid,
                                   const std::string& collection, const std::string& id,
                                   const std::optional<ordered_json>& existing,
                                   const ordered_json& result) {
  if (!uid || uid->empty()) return false;
  if (isOneOf(collection, kOwnDocumentCollections)) return id == *uid;
  if (collection == "entities") {
    if (!existing) return takesPartInEntity(*uid, id, result);
    if (!takesPartInEntity(*uid, id, *existing)) return false;
    // A user the entity is shared with cannot make itself the owner.
    return ownsEntity(*uid, id, *existing) ||
           fieldOf(result, "owner") == fieldOf(*existing, "owner");
  }
  if (collection == "reminders")
    return (!existing || textFieldIs(*existing, "userId", *uid)) &&
           textFieldIs(result, "userId", *uid);
  return false;
}

bool DocumentAccessRules::canDelete(const std::optional<std::string>& uid,
                                    const std::string& collection, const std::string& id,
                                    const std::optional<ordered_json>& existing) {
  if (!uid || uid->empty()) return false;
  if (isOneOf(collection, kOwnDocumentCollections)) return id == *uid;
  if (collection == "entities") return !existing || ownsEntity(*uid, id, *existing);
  if (collection == "reminders") return !existing || textFieldIs(*existing, "userId", *uid);
  return false;
}

bool DocumentAccessRules::canQuery(const std::optional<std::string>& uid,
                                   const DocumentQuery& query) {
  if (!uid || uid->empty()) return false;
  const std::string& collection = query.collection;
  if (isOneOf(collection, kReadOnlyCollections)) return true;
  if (collection == "entities")
    return hasFilter(query, "users", QueryFilter::Op::arrayContains, *uid) ||
           hasFilter(query, "owner", QueryFilter::Op::equal, *uid);
  if (collection == "reminders") return hasFilter(query, "userId", QueryFilter::Op::equal, *uid);
  return false;
}

}  // namespace meridale
