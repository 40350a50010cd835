/*
 * Answers whether a user may read, write or delete a document, from the user's id, the collection,
 * the document's id and its contents. The methods keep no state. Each refuses a missing or empty
 * user id first, then goes through the collections it knows and ends in a refusal, so a new
 * collection stays closed until a method names it.
 */
#include "platform/document_store/document_access_rules.h"

#include <algorithm>
#include <array>

namespace meridale {

using nlohmann::ordered_json;

namespace {

// Only canRead names these; writes and deletes fall through to the final refusal.
constexpr std::array kReadOnlyCollections{"meta", "configs", "changelogs"};
constexpr std::array kOwnDocumentCollections{"accounts", "onboarding"};

bool isOneOf(const std::string& collection, const auto& list) {
  return std::find(list.begin(), list.end(), collection) != list.end();
}

// A missing field or one that is not a string gives false; the type is tested before get, which
// would throw on it.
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

}  // namespace

bool DocumentAccessRules::canRead(const std::optional<std::string>& uid,
                                  const std::string& collection, const std::string& id,
                                  const std::optional<ordered_json>& existing) {
  if (!uid || uid->empty()) return false;
  if (isOneOf(collection, kReadOnlyCollections)) return true;
  if (isOneOf(collection, kOwnDocumentCollections)) return id == *uid;
  // A missing entity is readable by any signed-in user, since it has no owner to compare with.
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
  // An existing entity is judged by its stored contents, so users cannot let themselves in through
  // the write: if it belongs to u1 and lists nobody, a result from u2 that lists u2 is refused. A
  // new one is judged by the result.
  if (collection == "entities")
    return existing ? takesPartInEntity(*uid, id, *existing) : takesPartInEntity(*uid, id, result);
  // Both sides must name the user: u1 can neither take over a reminder of u2 nor hand their own to
  // u2.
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
  // Narrower than writing: being listed in "users" is not enough to delete.
  if (collection == "entities") return !existing || ownsEntity(*uid, id, *existing);
  if (collection == "reminders") return !existing || textFieldIs(*existing, "userId", *uid);
  return false;
}

}  // namespace meridale
