/*
 * Delivers one mail by SMTP or through the sendmail program, as the settings choose. sendMail
 * checks both addresses first, then hands over to the function for the route, which builds the
 * wire text and blocks until it was taken; failures come back as exceptions. sendMailInBackground
 * runs the same call on a worker thread and brings its exception back to the awaiting coroutine.
 */
#include "platform/mail/mail_delivery.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "packages/secure_address/secure_address.h"

namespace meridale {

namespace {

constexpr const char* kSmtpUrlSetting = "MERIDALE_SMTP_URL";
constexpr const char* kCredentialsSetting = "MERIDALE_SMTP_CREDENTIALS";
constexpr const char* kFromSetting = "MERIDALE_MAIL_FROM";
constexpr const char* kSendmailSetting = "MERIDALE_SENDMAIL";

// The user name and password of an owner-only file; throws for a file others may read.
std::pair<std::string, std::string> readCredentials(const QString& path) {
  const QFileInfo info(path);
  // One of these four bits is enough to turn the file down, before it is opened.
  if (info.permissions() &
      (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
    throw MailError("The SMTP credentials file may be read by others; it is not used.");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw MailError("The SMTP credentials file cannot be read.");
  // "user\nsecret\n" splits into three parts, of which the first two count; a file without a line
  // break gives one part and is refused. Trimming also drops the "\r" of CRLF files.
  const QList<QByteArray> lines = file.readAll().split('\n');
  if (lines.size() < 2) throw MailError("The SMTP credentials file needs a user and a password.");
  return {lines[0].trimmed().toStdString(), lines[1].trimmed().toStdString()};
}

void sendSmtp(const MailSettings& settings, const std::string& from, const MailMessage& message) {
  const QUrl url(settings.smtpUrl);
  const QString scheme = url.scheme();
  if (!url.isValid() || (scheme != "smtp" && scheme != "smtps") || url.host().isEmpty())
    throw MailError("The SMTP address is neither smtp:// nor smtps://.");
  if (!settings.smtpClient) throw MailError("No SMTP client is set.");
  // A user name or password written into the URL is dropped here; the sign-in comes from the
  // credentials file alone.
  SmtpTransfer transfer{.url = url.toString(QUrl::RemoveUserInfo).toStdString(),
                        // Plain text only to this machine: elsewhere STARTTLS must succeed.
                        .requireTls = !(scheme == "smtp" && isLoopbackHost(url.host())),
                        .envelopeFrom = "<" + from + ">",
                        .recipient = "<" + message.to + ">",
                        .payload = message.mime(from),
                        .timeout = settings.timeout};
  if (!settings.smtpCredentialsPath.isEmpty())
    std::tie(transfer.user, transfer.password) = readCredentials(settings.smtpCredentialsPath);
  settings.smtpClient->send(transfer);
}

void sendWithSendmail(const MailSettings& settings, const std::string& from,
                      const MailMessage& message) {
  QProcess sendmail;
  // -i: a line of one dot does not end the message; the recipient is given, not read from it.
  sendmail.start(settings.sendmailPath, {"-i", "-f", QString::fromStdString(from), "--",
                                         QString::fromStdString(message.to)});
  if (!sendmail.waitForStarted(int(settings.timeout.count())))
    throw MailError("The sendmail program did not start.");
  std::string payload = message.mime(from);
  // sendmail reads lines ending in LF.
  std::string plain;
  plain.reserve(payload.size());
  // Drops a "\r" only where "\n" follows: "a\r\nb" becomes "a\nb", while a lone "\r" stays.
  for (std::size_t i = 0; i < payload.size(); ++i)
    if (!(payload[i] == '\r' && i + 1 < payload.size() && payload[i + 1] == '\n'))
      plain += payload[i];
  sendmail.write(plain.data(), qint64(plain.size()));
  // With -i a dot does not end the message, so the end of the input is what tells sendmail that it
  // is complete.
  sendmail.closeWriteChannel();
  if (!sendmail.waitForFinished(int(settings.timeout.count()))) {
    sendmail.kill();
    throw MailError("The sendmail program did not finish.");
  }
  // The exit code means something only after a normal exit, so a crash is tested for first.
  if (sendmail.exitStatus() != QProcess::NormalExit || sendmail.exitCode() != 0)
    throw MailError("The sendmail program refused the message.");
}

}  // namespace

MailSettings::Route MailSettings::route() const {
  if (!smtpUrl.isEmpty()) return Route::smtp;
  if (!sendmailPath.isEmpty()) return Route::sendmail;
  return Route::outbox;
}

MailSettings MailSettings::fromEnvironment() {
  MailSettings settings;
  settings.smtpUrl = qEnvironmentVariable(kSmtpUrlSetting);
  settings.smtpCredentialsPath = qEnvironmentVariable(kCredentialsSetting);
  if (const QString from = qEnvironmentVariable(kFromSetting); !from.isEmpty())
    settings.from = from;
  const QString sendmail = qEnvironmentVariable(kSendmailSetting);
  // Leaves the path empty, so without an SMTP URL the route becomes the outbox.
  if (sendmail == "none") return settings;
  // A named program is taken unchecked; a wrong path shows only when a mail is sent and the
  // program does not start.
  if (!sendmail.isEmpty()) {
    settings.sendmailPath = sendmail;
    return settings;
  }
  // The search path comes first, then two fixed places that are often not on it; the first hit
  // stays, as later turns find the path set.
  settings.sendmailPath = QStandardPaths::findExecutable("sendmail");
  for (const char* path : {"/usr/sbin/sendmail", "/usr/lib/sendmail"})
    if (settings.sendmailPath.isEmpty() && QFileInfo(path).isExecutable())
      settings.sendmailPath = path;
  return settings;
}

void sendMail(const MailSettings& settings, const MailMessage& message) {
  // Both checks come before the route is chosen, because the addresses go unchanged into headers,
  // the SMTP envelope and sendmail's arguments.
  if (!plainMailAddress(message.to)) throw MailError("The recipient's address cannot be mailed.");
  const std::string from = settings.from.toStdString();
  if (!plainMailAddress(from)) throw MailError("The sender's address cannot be mailed.");
  switch (settings.route()) {
    case MailSettings::Route::smtp:
      sendSmtp(settings, from, message);
      return;
    case MailSettings::Route::sendmail:
      sendWithSendmail(settings, from, message);
      return;
    case MailSettings::Route::outbox:
      // The outbox is the caller's work: ask route() first and write the message there instead of
      // calling this.
      throw MailError("No way to send mail is set.");
  }
}

QCoro::Task<void> sendMailInBackground(MailSettings settings, MailMessage message) {
  std::exception_ptr failure;
  // The lambda refers to the coroutine's own copies of the settings and message, which live in its
  // frame across the wait.
  co_await QtConcurrent::run([&] {
    try {
      sendMail(settings, message);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // Rethrown with its own type, so a caller can still catch MailRefusedForGood apart from
  // MailError.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace meridale
