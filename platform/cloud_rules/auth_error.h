#pragma once

#include <stdexcept>
#include <string>

namespace meridale {

/// A failure of the authentication service. `code()` is the service's own error code
/// ("wrong-password", "requires-recent-login", "unavailable" …), so callers can react to it
/// without knowing which implementation they talk to.
class AuthError : public std::runtime_error {
 public:
  AuthError(std::string code, const std::string& message)
      : std::runtime_error(message), m_code(std::move(code)) {}

  const std::string& code() const { return m_code; }

 private:
  std::string m_code;
};

}  // namespace meridale
