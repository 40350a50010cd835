#pragma once

#include "platform/mail/smtp_client.h"

namespace meridale {

/// The SMTP client over libcurl: linked by the server, loaded by the app through its plugin.
/// It tells a lasting refusal (5xx) from a passing one (4xx, a lost connection, a time-out):
/// the first throws `MailRefusedForGood`, the others `MailError`, so a queue gives up on one
/// and tries the other again.
class CurlSmtpClient : public SmtpClient {
 public:
  void send(const SmtpTransfer& transfer) override;
};

}  // namespace meridale
