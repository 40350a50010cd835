#pragma once

#include <string>

namespace meridale {

/// The role of a user on an entity.
enum class Role { admin, editor, viewer };

/// The JSON text: "owner" for admin, "editor", "viewer".
const char* toJson(Role role);
/// "owner" and "admin" give admin, "editor" gives editor, every other text gives viewer.
Role roleFromJson(const std::string& text);
/// "Role.<name>".
std::string toString(Role role);

}  // namespace meridale
