/*
 * Builds the sharing record and compares it by class and the four fields that also feed the hash.
 * A field added to privacyEquals() may be left out of hash(), but never the reverse, or equal
 * records could hash apart.
 */
#include "packages/core/privacy_base.h"

namespace meridale {

PrivacyBase::PrivacyBase(std::string owner, RoleMap roles, TextSet users, TextSet teams,
                         bool isPublic, RoleMap invitations)
    : m_owner(std::move(owner)),
      m_users(uniqueTexts(users)),
      m_roles(std::move(roles)),
      m_teams(uniqueTexts(teams)),
      m_public(isPublic),
      m_invitations(std::move(invitations)) {}

std::size_t PrivacyBase::hash() const {
  return hashFields(setHash(m_users), mapHash(m_roles), setHash(m_teams), m_public);
}

bool PrivacyBase::privacyEquals(const PrivacyBase& other) const {
  return sameSet(m_users, other.m_users) && sameMap(m_roles, other.m_roles) &&
         sameSet(m_teams, other.m_teams) && m_public == other.m_public;
}

bool operator==(const PrivacyBase& a, const PrivacyBase& b) {
  // Records that differ only in owner or invitations still compare equal.
  return sameRecordClass(a, b) && a.privacyEquals(b);
}

}  // namespace meridale
