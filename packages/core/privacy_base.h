#pragma once

#include <cstddef>
#include <string>

#include "packages/core/insertion_ordered.h"
#include "packages/core/role.h"

namespace meridale {

/// Roles by user identifier, in insertion order.
using RoleMap = TextMap<Role>;

/// The sharing fields of an entity: owner, users, roles, teams, public and invitations.
/// Equality and hashing cover users, roles, teams and public only.
class PrivacyBase {
 public:
  PrivacyBase(std::string owner, RoleMap roles, TextSet users = {}, TextSet teams = {},
              bool isPublic = false, RoleMap invitations = {});
  virtual ~PrivacyBase() = default;
  PrivacyBase(const PrivacyBase&) = default;
  PrivacyBase& operator=(const PrivacyBase&) = default;
  // Moves that cannot throw, so a growing vector of records moves them instead of copying.
  PrivacyBase(PrivacyBase&&) noexcept = default;
  PrivacyBase& operator=(PrivacyBase&&) noexcept = default;

  const std::string& owner() const { return m_owner; }
  const TextSet& users() const { return m_users; }
  const RoleMap& roles() const { return m_roles; }
  const TextSet& teams() const { return m_teams; }
  /// The field "public".
  bool isPublic() const { return m_public; }
  const RoleMap& invitations() const { return m_invitations; }

  /// A plain record with the same six sharing fields.
  PrivacyBase privacy() const { return *this; }

  /// The hash over users, roles, teams and public.
  std::size_t hash() const;

  /// Equal when of the same class with equal users, roles, teams and public.
  friend bool operator==(const PrivacyBase& a, const PrivacyBase& b);

 protected:
  bool privacyEquals(const PrivacyBase& other) const;

 private:
  std::string m_owner;
  TextSet m_users;
  RoleMap m_roles;
  TextSet m_teams;
  bool m_public;
  RoleMap m_invitations;
};

}  // namespace meridale
