#pragma once

#include <stdexcept>
#include <string>

#include <QtGlobal>

namespace meridale {

/// A failure of the authentication service. `code()` is the service's own error code
/// ("wrong-password", "requires-recent-login", "unavailable" …), so callers can react to it
/// without knowing which implementation they talk to.
class AuthError : public std::runtime_error {
 public:
  AuthError(std::string code, const std::string& message, qint64 retryAfterMs = 0)
      : std::runtime_error(message), m_code(std::move(code)), m_retryAfterMs(retryAfterMs) {}

  const std::string& code() const { return m_code; }
  /// For a refusal that lifts by itself (a lock, a spent budget): how long until it does, in
  /// ms; 0 otherwise.
  qint64 retryAfterMs() const { return m_retryAfterMs; }

 private:
  std::string m_code;
  qint64 m_retryAfterMs = 0;
};

}  // namespace meridale
