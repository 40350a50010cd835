#pragma once

#include <stdexcept>

namespace meridale {

/// A message that could not be sent; the text names the reason, never the message's content.
class MailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace meridale
