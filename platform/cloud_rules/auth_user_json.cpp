/*
 * Turns an AuthUser into a JSON map and back. Writing puts in every field, with null for an absent
 * email or display name; reading takes each field only if it has the expected type, so a partial
 * or malformed map gives defaults instead of an exception.
 */
#include "platform/cloud_rules/auth_user_json.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// Missing, null and wrongly typed values all give nullopt, so the null written for an absent field
// reads back as absent.
std::optional<std::string> optionalText(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool flag(const ordered_json& json, const char* key) {
  const auto found = json.find(key);
  // The type check must precede get<bool>(), which throws for a value that is no boolean.
  return found != json.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

ordered_json authUserToJson(const AuthUser& user) {
  return {{"uid", user.uid},
          {"isAnonymous", user.isAnonymous},
          {"email", user.email ? ordered_json(*user.email) : ordered_json()},
          {"emailVerified", user.emailVerified},
          {"displayName", user.displayName ? ordered_json(*user.displayName) : ordered_json()},
          {"providerIds", user.providerIds}};
}

AuthUser authUserFromJson(const ordered_json& json) {
  AuthUser user;
  if (!json.is_object()) return user;
  user.uid = optionalText(json, "uid").value_or("");
  user.isAnonymous = flag(json, "isAnonymous");
  user.email = optionalText(json, "email");
  user.emailVerified = flag(json, "emailVerified");
  user.displayName = optionalText(json, "displayName");
  // Entries that are not text are skipped; the rest keep their linking order.
  if (const auto ids = json.find("providerIds"); ids != json.end() && ids->is_array())
    for (const auto& id : *ids)
      if (id.is_string()) user.providerIds.push_back(id.get<std::string>());
  return user;
}

}  // namespace meridale
