/*
 * Composes the full exception text once, at construction, so what() can hand out a stored string
 * without building anything.
 */
#include "packages/local_timezone/local_timezone_exception.h"

namespace meridale {

LocalTimezoneUnavailableException::LocalTimezoneUnavailableException(std::string platform,
                                                                     std::string reason)
    : m_platform(std::move(platform)), m_reason(std::move(reason)) {
  // Has to run after both members are initialised, because setText calls message(), which reads
  // them.
  setText("LocalTimezoneUnavailableException");
}

std::string LocalTimezoneUnavailableException::message() const {
  return "No IANA timezone could be resolved on " + m_platform + ": " + m_reason;
}

}  // namespace meridale
