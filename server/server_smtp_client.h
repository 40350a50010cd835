#pragma once

#include "platform/mail/smtp_client.h"

namespace meridale {

/// A mail the SMTP server refused for good (a 5xx reply: no such mailbox, a policy): sending
/// it again would meet the same answer.
class MailRefusedForGood : public MailError {
 public:
  using MailError::MailError;
};

/// The server's SMTP client over libcurl, which tells a lasting refusal (5xx) from a passing
/// one (4xx, a lost connection, a time-out): the first throws `MailRefusedForGood`, the
/// others `MailError`, so the mail queue gives up on one and tries the other again.
class ServerSmtpClient : public SmtpClient {
 public:
  void send(const SmtpTransfer& transfer) override;
};

}  // namespace meridale
