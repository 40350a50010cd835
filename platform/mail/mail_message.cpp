/*
 * Builds the verification and reset mails and turns a message into the text that goes on the wire.
 * actionMail writes the same wording twice, as plain text and as escaped HTML; mime then wraps
 * both in headers and a multipart body, using "\n" throughout, and converts the line ends in one
 * last step. plainMailAddress is the gate for addresses, since mime puts them into headers as they
 * are.
 */
#include "platform/mail/mail_message.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QString>

namespace meridale {

namespace {

constexpr const char* kVerifyMode = "verifyEmail";

std::string escapeHtml(const std::string& text) {
  return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

// Lines end in CRLF on the wire; the parts are written with "\n".
std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 40);
  for (const char c : text) {
    // Each "\n" gets a "\r", even one that already has it, so the input must not contain CRLF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Rounds down to whole units: 259200000 ms is 72 hours and gives "3 days", 86400000 ms stays "24
// hours" as days start at 48, 5400000 ms gives "1 hour" and 1800000 ms "30 minutes".
std::string lifetimeText(long long lifetimeMs) {
  const long long hours = lifetimeMs / (3600LL * 1000);
  if (hours >= 48 && hours % 24 == 0) return std::to_string(hours / 24) + " days";
  if (hours == 1) return "1 hour";
  if (hours > 1) return std::to_string(hours) + " hours";
  return std::to_string(lifetimeMs / 60000) + " minutes";
}

std::string domainOf(const std::string& address) {
  const auto at = address.rfind('@');
  return at == std::string::npos ? std::string("localhost") : address.substr(at + 1);
}

}  // namespace

bool plainMailAddress(const std::string& address) {
  // The limit counts bytes, so characters beyond ASCII use up more than one each.
  if (address.empty() || address.size() > 254) return false;
  // Unsigned, because as negative chars the bytes of UTF-8 text would fall under the test for
  // control characters and spaces.
  for (const unsigned char c : address)
    if (c <= ' ' || c == '<' || c == '>' || c == '"' || c == ',' || c == 127) return false;
  // Beyond ASCII: whole UTF-8, without the breaks, spaces and invisible marks of Unicode
  // (U+0085, U+00A0, U+2028 ...).
  const QString text = QString::fromUtf8(address);
  // Broken UTF-8 is decoded to replacement characters, which do not encode back to the same bytes.
  if (text.toUtf8().toStdString() != address) return false;
  for (const QChar c : text)
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
      return false;
  return address.find('@') != std::string::npos;
}

std::string MailMessage::mime(const std::string& from) const {
  // One random number serves both the boundary, which must not occur in the parts, and the
  // Message-ID.
  const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
  const std::string boundary = "=_meridale_" + random.toStdString();
  // The C locale keeps day and month names English, as mail headers need them, whatever the
  // system's language.
  const std::string date =
      QLocale::c()
          .toString(QDateTime::currentDateTimeUtc(), "ddd, dd MMM yyyy HH:mm:ss '+0000'")
          .toStdString();
  std::string out;
  out += "From: Meridale <" + from + ">\n";
  out += "To: <" + to + ">\n";
  out += "Subject: " + subject + "\n";
  out += "Date: " + date + "\n";
  out += "Message-ID: <" + random.toStdString() + "." +
         std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@" + domainOf(from) + ">\n";
  out += "MIME-Version: 1.0\n";
  out += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\n\n";
  out += "--" + boundary + "\n";
  // The plain text goes first because readers of multipart/alternative prefer the last part they
  // can show.
  out += "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n";
  out += text + "\n";
  out += "--" + boundary + "\n";
  out += "Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n";
  out += html + "\n";
  out += "--" + boundary + "--\n";
  return crlf(out);
}

MailMessage actionMail(const std::string& email, const std::string& mode, const std::string& link,
                       long long lifetimeMs) {
  // Any mode other than "verifyEmail" gives the reset mail.
  const bool verify = mode == kVerifyMode;
  const std::string lifetime = lifetimeText(lifetimeMs);
  MailMessage mail;
  mail.to = email;
  mail.subject = verify ? "Verify your email for Meridale" : "Reset your Meridale password";
  const std::string purpose =
      verify
          ? "Follow this link to verify the email address " + email + " for your Meridale account:"
          : "Follow this link to choose a new password for the Meridale account of " + email + ":";
  const std::string note = "The link works for " + lifetime + " and only once.";
  const std::string ignore =
      verify ? "If you did not create a Meridale account, you can ignore this email."
             : "If you did not ask to reset your password, you can ignore "
               "this email; your password stays as it is.";
  mail.text = "Hello,\n\n" + purpose + "\n\n" + link + "\n\n" + note + "\n\n" + ignore + "\n";
  const std::string action = verify ? "Verify email address" : "Choose a new password";
  // The address and link are escaped because a link's "&" must become "&amp;" and a quote would
  // end the href early.
  mail.html =
      "<!DOCTYPE html>\n<html><body style=\"font-family: sans-serif\">\n<p>Hello,</p>\n<p>" +
      escapeHtml(purpose) + "</p>\n<p><a href=\"" + escapeHtml(link) + "\">" + action +
      "</a></p>\n<p>" + escapeHtml(link) + "</p>\n<p>" + escapeHtml(note) + "</p>\n<p>" +
      escapeHtml(ignore) + "</p>\n</body></html>";
  return mail;
}

}  // namespace meridale
