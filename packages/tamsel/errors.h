#pragma once

#include <stdexcept>
#include <string>

namespace meridale {

// Misuse errors of the support libraries, each thrown with its fixed English message.
// Bad arguments use std::invalid_argument.

/// A service used before its start-up, or a conflicting registration.
class BadStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

/// A value of a type that cannot be stored or an operation that is not offered.
class UnsupportedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace meridale
