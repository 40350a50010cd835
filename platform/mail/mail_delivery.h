#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <string>

#include "platform/mail/mail_error.h"
#include "platform/mail/mail_message.h"
#include "platform/mail/smtp_client.h"

namespace meridale {

/// How mail leaves this machine.
struct MailSettings {
  enum class Route {
    /// Over SMTP to `smtpUrl`.
    smtp,
    /// Handed to the system's sendmail program at `sendmailPath`.
    sendmail,
    /// Not sent: written to the outbox folder for the user (or a test) to read.
    outbox,
  };

  /// "smtp://host:port" (STARTTLS required, except to this machine) or "smtps://host:port"
  /// (TLS from the start); empty for none.
  QString smtpUrl;
  /// A file readable by its owner only: the user name on its first line, the password on its
  /// second; empty for a server that needs no sign-in.
  QString smtpCredentialsPath;
  /// The sender's address.
  QString from = QStringLiteral("no-reply@localhost");
  /// The sendmail program; empty for none.
  QString sendmailPath;
  /// How long one delivery may take.
  std::chrono::milliseconds timeout{30000};
  /// Speaks SMTP on the smtp route: the server links CurlSmtpClient, the app loads it through
  /// SmtpPluginClient. Without one, SMTP delivery fails with a MailError.
  std::shared_ptr<SmtpClient> smtpClient;

  /// The route these settings give: SMTP when a URL is set, else sendmail when a program is
  /// set, else the outbox.
  Route route() const;

  /// The settings of this machine: MERIDALE_SMTP_URL, MERIDALE_SMTP_CREDENTIALS and
  /// MERIDALE_MAIL_FROM from the environment, and the system's sendmail when one is installed
  /// (MERIDALE_SENDMAIL names another; "none" turns it off). No SMTP client: the caller sets it.
  static MailSettings fromEnvironment();
};

/// Sends `message` on the route of `settings` other than the outbox; blocks until the mail
/// server or program took it. Throws MailError.
void sendMail(const MailSettings& settings, const MailMessage& message);

}  // namespace meridale

namespace meridale {

/// sendMail on a worker thread, so the caller's event loop goes on meanwhile.
QCoro::Task<void> sendMailInBackground(MailSettings settings, MailMessage message);

}  // namespace meridale
