#pragma once

#include <exception>
#include <string>

namespace meridale {

/// The error value attached to an entry, kept as its text form.
struct LogError {
  std::string text;

  LogError(std::string errorText) : text(std::move(errorText)) {}
  LogError(const char* errorText) : text(errorText) {}
  LogError(const std::exception& error) : text(error.what()) {}

  /// The error's text form.
  const std::string& toString() const { return text; }

  bool operator==(const LogError&) const = default;
};

}  // namespace meridale
