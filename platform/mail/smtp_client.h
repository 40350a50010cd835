#pragma once

#include <QtPlugin>
#include <chrono>
#include <string>

#include "platform/mail/mail_error.h"

namespace meridale {

/// One message for an SMTP server, checked and ready to go.
struct SmtpTransfer {
  /// "smtp://host:port" or "smtps://host:port", without user information.
  std::string url;
  /// Whether STARTTLS must succeed on smtp://; false only for a server on this machine.
  bool requireTls = true;
  /// The envelope's sender and recipient, each in angle brackets.
  std::string envelopeFrom;
  std::string recipient;
  /// The whole message, lines ending in CRLF.
  std::string payload;
  /// Empty for a server that needs no sign-in.
  std::string user;
  std::string password;
  std::chrono::milliseconds timeout{30000};
};

/// Speaks SMTP. The app loads libcurl's client from a plugin, so that libcurl and its many
/// libraries load only when mail goes out.
class SmtpClient {
 public:
  virtual ~SmtpClient() = default;
  /// Hands the transfer's message to its server; blocks until the server took it. Throws
  /// MailError.
  virtual void send(const SmtpTransfer& transfer) = 0;
};

}  // namespace meridale

#define MERIDALE_SMTP_CLIENT_IID "app.meridale.SmtpClient/1"
Q_DECLARE_INTERFACE(meridale::SmtpClient, MERIDALE_SMTP_CLIENT_IID)
