/*
 * Implements the two watcher events, which differ in equality: changed zones compare by value,
 * failures by the identity of their exception object.
 */
#include "packages/local_timezone_watcher/local_timezone_event.h"

#include <functional>

namespace meridale {

// The pointer must not be null, since toString, hash and equals all dereference it.
LocalTimezoneChanged::LocalTimezoneChanged(ResolvedLocalTimezonePtr timezone)
    : m_timezone(std::move(timezone)) {}

std::string LocalTimezoneChanged::toString() const {
  return "LocalTimezoneChanged(" + m_timezone->toString() + ")";
}

bool LocalTimezoneChanged::equals(const LocalTimezoneEvent& other) const {
  return *m_timezone == *static_cast<const LocalTimezoneChanged&>(other).m_timezone;
}

LocalTimezoneUnavailable::LocalTimezoneUnavailable(
    std::shared_ptr<const LocalTimezoneUnavailableException> exception)
    : m_exception(std::move(exception)) {}

std::string LocalTimezoneUnavailable::toString() const {
  return "LocalTimezoneUnavailable(" + m_exception->toString() + ")";
}

std::size_t LocalTimezoneUnavailable::hash() const {
  // Hashes the address because equals compares addresses; two exceptions with the same text stay
  // distinct.
  return std::hash<const void*>()(m_exception.get());
}

bool LocalTimezoneUnavailable::equals(const LocalTimezoneEvent& other) const {
  return m_exception == static_cast<const LocalTimezoneUnavailable&>(other).m_exception;
}

}  // namespace meridale
