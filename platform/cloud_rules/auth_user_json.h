#pragma once

#include <nlohmann/json.hpp>

#include "platform/cloud_rules/auth_user.h"

namespace meridale {

/// A user as the cloud server sends it and a device keeps it in its session file.
nlohmann::ordered_json authUserToJson(const AuthUser& user);
/// The user of such a map; an empty uid when `json` holds none. Fields of the wrong type
/// are left at their defaults.
AuthUser authUserFromJson(const nlohmann::ordered_json& json);

}  // namespace meridale
