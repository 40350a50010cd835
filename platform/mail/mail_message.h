#pragma once

#include <string>

namespace meridale {

/// One message to one address, with a plain-text and an HTML alternative.
struct MailMessage {
  std::string to;
  std::string subject;
  std::string text;
  std::string html;

  /// The message as it goes on the wire (RFC 5322 with a MIME multipart/alternative body,
  /// CRLF line ends), from `from`, with a fresh Message-ID in `from`'s domain.
  std::string mime(const std::string& from) const;
};

/// Whether `address` can stand in a header and an SMTP envelope as it is: one address with
/// no line breaks, spaces (Unicode's too), angle brackets, commas or quotes. Sign-up takes
/// only such addresses, so every account's address can be mailed.
bool plainMailAddress(const std::string& address);

/// The verification ("verifyEmail") or reset ("resetPassword") message to `email`: the link
/// on a line of its own, the address it went to and how long the link works.
MailMessage actionMail(const std::string& email, const std::string& mode, const std::string& link,
                       long long lifetimeMs);

}  // namespace meridale
