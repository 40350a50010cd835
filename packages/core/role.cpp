/*
 * Converts roles to and from text, where the JSON word for admin differs from its enumerator name.
 */
#include "packages/core/role.h"

namespace meridale {

const char* toJson(Role role) {
  switch (role) {
    case Role::admin:
      return "owner";
    case Role::editor:
      return "editor";
    case Role::viewer:
      return "viewer";
  }
  return "viewer";
}

Role roleFromJson(const std::string& text) {
  if (text == "owner" || text == "admin") return Role::admin;
  if (text == "editor") return Role::editor;
  // Matching is exact and case-sensitive, so "Admin" or the toString form "Role.admin" also ends
  // here as viewer.
  return Role::viewer;
}

std::string toString(Role role) {
  switch (role) {
    case Role::admin:
      return "Role.admin";
    case Role::editor:
      return "Role.editor";
    case Role::viewer:
      return "Role.viewer";
  }
  return {};
}

}  // namespace meridale
