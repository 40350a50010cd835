#include "platform/mail/mail_delivery.h"

#include <curl/curl.h>

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <memory>

#include "packages/secure_address/secure_address.h"

namespace meridale {

namespace {

constexpr const char* kSmtpUrlSetting = "MERIDALE_SMTP_URL";
constexpr const char* kCredentialsSetting = "MERIDALE_SMTP_CREDENTIALS";
constexpr const char* kFromSetting = "MERIDALE_MAIL_FROM";
constexpr const char* kSendmailSetting = "MERIDALE_SENDMAIL";

struct Upload {
  const std::string& data;
  std::size_t offset = 0;
};

std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t left = upload->data.size() - upload->offset;
  const std::size_t n = std::min(left, size * count);
  std::memcpy(buffer, upload->data.data() + upload->offset, n);
  upload->offset += n;
  return n;
}

// The user name and password of an owner-only file; throws for a file others may read.
std::pair<std::string, std::string> readCredentials(const QString& path) {
  const QFileInfo info(path);
  if (info.permissions() &
      (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))
    throw MailError("The SMTP credentials file may be read by others; it is not used.");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw MailError("The SMTP credentials file cannot be read.");
  const QList<QByteArray> lines = file.readAll().split('\n');
  if (lines.size() < 2) throw MailError("The SMTP credentials file needs a user and a password.");
  return {lines[0].trimmed().toStdString(), lines[1].trimmed().toStdString()};
}

void sendSmtp(const MailSettings& settings, const std::string& from, const MailMessage& message) {
  const QUrl url(settings.smtpUrl);
  const QString scheme = url.scheme();
  if (!url.isValid() || (scheme != "smtp" && scheme != "smtps") || url.host().isEmpty())
    throw MailError("The SMTP address is neither smtp:// nor smtps://.");
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                 curl_easy_cleanup);
  if (!curl) throw MailError("The SMTP client could not start.");
  const std::string address = url.toString(QUrl::RemoveUserInfo).toStdString();
  const std::string envelopeFrom = "<" + from + ">";
  const std::string payload = message.mime(from);
  Upload upload{payload};
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + message.to + ">").c_str());
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> held(recipients,
                                                                         curl_slist_free_all);
  std::string user;
  std::string password;
  if (!settings.smtpCredentialsPath.isEmpty())
    std::tie(user, password) = readCredentials(settings.smtpCredentialsPath);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Plain text only to this machine: elsewhere STARTTLS must succeed.
  curl_easy_setopt(
      c, CURLOPT_USE_SSL,
      scheme == "smtp" && isLoopbackHost(url.host()) ? CURLUSESSL_TRY : CURLUSESSL_ALL);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, envelopeFrom.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(settings.timeout.count()));
  if (!user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
  }
  const CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK)
    throw MailError(std::string("The mail server did not take the message: ") +
                    curl_easy_strerror(result));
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
  for (std::size_t i = 0; i < payload.size(); ++i)
    if (!(payload[i] == '\r' && i + 1 < payload.size() && payload[i + 1] == '\n'))
      plain += payload[i];
  sendmail.write(plain.data(), qint64(plain.size()));
  sendmail.closeWriteChannel();
  if (!sendmail.waitForFinished(int(settings.timeout.count()))) {
    sendmail.kill();
    throw MailError("The sendmail program did not finish.");
  }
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
  if (sendmail == "none") return settings;
  if (!sendmail.isEmpty()) {
    settings.sendmailPath = sendmail;
    return settings;
  }
  settings.sendmailPath = QStandardPaths::findExecutable("sendmail");
  for (const char* path : {"/usr/sbin/sendmail", "/usr/lib/sendmail"})
    if (settings.sendmailPath.isEmpty() && QFileInfo(path).isExecutable())
      settings.sendmailPath = path;
  return settings;
}

void sendMail(const MailSettings& settings, const MailMessage& message) {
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
      throw MailError("No way to send mail is set.");
  }
}

QCoro::Task<void> sendMailInBackground(MailSettings settings, MailMessage message) {
  std::exception_ptr failure;
  co_await QtConcurrent::run([&] {
    try {
      sendMail(settings, message);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace meridale
