#include "platform/cloud_rules/document_access_rules.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <vector>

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

// A role as the app reads it: "owner" and "admin" alike, any unknown text a viewer.
ordered_json roleOf(const ordered_json& role) {
  if (!role.is_string()) return role;
  const std::string text = role.get<std::string>();
  if (text == "owner" || text == "admin") return "owner";
  return text == "editor" ? "editor" : "viewer";
}

// A sharing field as the app reads it, so that writing back what it read changes nothing:
// lists are sets, role maps compare by role whatever their key order, a missing one is empty.
ordered_json sharingField(const ordered_json& data, const char* field) {
  const std::string_view name(field);
  ordered_json value = fieldOf(data, field);
  if (name == "public") return value.is_null() ? ordered_json(false) : value;
  if (name == "owner") return value;
  if (value.is_null())
    value = name == "users" || name == "teams" ? ordered_json::array() : ordered_json::object();
  if (value.is_array()) {
    std::vector<ordered_json> members(value.begin(), value.end());
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return members;
  }
  if (value.is_object()) {
    std::map<std::string, ordered_json> roles;
    for (const auto& [user, role] : value.items()) roles[user] = roleOf(role);
    return roles;
  }
  return value;
}

// Who the entity is shared with, and how, is its owner's to change. A listed user may only
// leave: take itself off "users" and change nothing else of the sharing.
bool keepsSharing(const std::string& uid, const ordered_json& existing,
                  const ordered_json& result) {
  for (const char* field : {"owner", "roles", "invitations", "teams", "public"})
    if (sharingField(result, field) != sharingField(existing, field)) return false;
  ordered_json users = sharingField(existing, "users");
  const ordered_json written = sharingField(result, "users");
  if (written == users) return true;
  if (!users.is_array()) return false;
  users.erase(std::remove(users.begin(), users.end(), ordered_json(uid)), users.end());
  return written == users;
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
    // A new entity is its writer's: nobody shares an entity in another's name.
    if (!existing) return ownsEntity(*uid, id, result);
    if (!takesPartInEntity(*uid, id, *existing)) return false;
    return ownsEntity(*uid, id, *existing) || keepsSharing(*uid, *existing, result);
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
