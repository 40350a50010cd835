#pragma once

#include <stdexcept>
#include <string>

namespace meridale {

/// A failure of the document store. `code()` carries the cloud database's own error code
/// ("permission-denied", "not-found", "invalid-argument", "unavailable", "data-loss"), so callers
/// can tell a refusal from an outage without knowing which implementation they talk to.
class DocumentStoreError : public std::runtime_error {
 public:
  DocumentStoreError(std::string code, const std::string& message)
      : std::runtime_error(message), m_code(std::move(code)) {}

  /// The error code, for example "permission-denied".
  const std::string& code() const { return m_code; }

  static constexpr const char* kPermissionDenied = "permission-denied";
  static constexpr const char* kNotFound = "not-found";
  /// A create of a document the server already holds.
  static constexpr const char* kAlreadyExists = "already-exists";
  static constexpr const char* kInvalidArgument = "invalid-argument";
  static constexpr const char* kUnavailable = "unavailable";
  static constexpr const char* kResourceExhausted = "resource-exhausted";
  /// A stored document that can no longer be read.
  static constexpr const char* kDataLoss = "data-loss";
  /// A queued write this device gave up before the server took it; nothing was applied.
  static constexpr const char* kCancelled = "cancelled";

 private:
  std::string m_code;
};

}  // namespace meridale
