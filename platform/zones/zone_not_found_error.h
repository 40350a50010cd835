#pragma once

#include <stdexcept>
#include <string>

namespace meridale {

/// A zone name that the loaded tz database does not hold.
class ZoneNotFoundError : public std::runtime_error {
 public:
  explicit ZoneNotFoundError(const std::string& name)
      : std::runtime_error("Time zone not found: " + name), m_name(name) {}

  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
};

}  // namespace meridale
