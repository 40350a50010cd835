/*
 * Gives both zone kinds their text form, hash and comparison. Equality enters through the base
 * operator==, which matches the dynamic types before it calls equals. Each hash takes the same
 * fields that equals compares, so the two have to change together.
 */
#include "packages/local_timezone/resolved_local_timezone.h"

#include <cstdio>
#include <cstdlib>

#include "packages/tamsel/record_equality.h"

namespace meridale {

bool sameZone(const ResolvedLocalTimezonePtr& a, const ResolvedLocalTimezonePtr& b) {
  // Once either pointer is null, the answer is whether both are, so the dereference below only
  // meets real zones.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

NamedLocalTimezone::NamedLocalTimezone(std::string raw, std::string name, std::string canonicalId)
    : ResolvedLocalTimezone(std::move(raw)),
      m_name(std::move(name)),
      m_canonicalId(std::move(canonicalId)) {}

std::string NamedLocalTimezone::toString() const {
  std::string text = "NamedLocalTimezone(" + m_canonicalId;
  if (m_name != m_canonicalId) text += ", name: " + m_name;
  if (raw() != m_name) text += ", raw: " + raw();
  return text + ")";
}

std::size_t NamedLocalTimezone::hash() const { return hashFields(m_name, m_canonicalId, raw()); }

bool NamedLocalTimezone::equals(const ResolvedLocalTimezone& other) const {
  // The cast relies on the typeid check in operator==; with an object of another kind it would be
  // undefined behaviour.
  const auto& o = static_cast<const NamedLocalTimezone&>(other);
  return m_name == o.m_name && m_canonicalId == o.m_canonicalId && raw() == o.raw();
}

OffsetLocalTimezone::OffsetLocalTimezone(std::string raw, std::chrono::microseconds offset,
                                         std::string prefix)
    : ResolvedLocalTimezone(std::move(raw)), m_offset(offset), m_prefix(std::move(prefix)) {}

std::string OffsetLocalTimezone::iso8601() const {
  // Integer division truncates toward zero: -90 s becomes -1 minute and prints "-00:01", while -30
  // s becomes 0 and prints "+00:00".
  const long long totalMinutes = m_offset.count() / 60'000'000;
  // The sign is printed separately, so hours and minutes come from the absolute value: -210 gives
  // 210, then 3 and 30, hence "-03:30".
  const long long magnitude = std::llabs(totalMinutes);
  char text[32];
  std::snprintf(text, sizeof text, "%c%02lld:%02lld", totalMinutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return text;
}

std::string OffsetLocalTimezone::toString() const {
  return "OffsetLocalTimezone(offset: " + iso8601() + ", prefix: " + m_prefix + ", raw: " + raw() +
         ")";
}

std::size_t OffsetLocalTimezone::hash() const {
  return hashFields(static_cast<long long>(m_offset.count()), m_prefix, raw());
}

bool OffsetLocalTimezone::equals(const ResolvedLocalTimezone& other) const {
  const auto& o = static_cast<const OffsetLocalTimezone&>(other);
  return m_offset == o.m_offset && m_prefix == o.m_prefix && raw() == o.raw();
}

}  // namespace meridale
