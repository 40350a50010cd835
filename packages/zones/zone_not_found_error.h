#pragma once

#include <stdexcept>
#include <string>

namespace meridale {

/// A zone name that the loaded tz database does not hold.
class ZoneNotFoundError : public std::runtime_error {
 public:
  explicit ZoneNotFoundError(const std::string& name)
      : ZoneNotFoundError(name, "Time zone not found: " + name) {}

  /// The same failure with a message of the caller's own.
  ZoneNotFoundError(const std::string& name, const std::string& message)
      : std::runtime_error(message), m_name(name) {}

  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
};

}  // namespace meridale
