#pragma once

#include "platform/mail/smtp_client.h"

namespace meridale {

/// The SMTP client over libcurl: linked by the server, loaded by the app through its plugin.
class CurlSmtpClient : public SmtpClient {
 public:
  void send(const SmtpTransfer& transfer) override;
};

}  // namespace meridale
