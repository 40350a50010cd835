#pragma once

#include <stdexcept>

namespace meridale {

/// A box file that cannot be opened, locked, written or read; the message names the box and the
/// file and says why.
class BoxStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace meridale
