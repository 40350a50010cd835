#pragma once

#include <stdexcept>

namespace meridale {

/// A message that could not be sent; the text names the reason, never the message's content.
class MailError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A mail the SMTP server refused for good (a 5xx reply: no such mailbox, a policy): sending
/// it again would meet the same answer.
class MailRefusedForGood : public MailError {
 public:
  using MailError::MailError;
};

}  // namespace meridale
