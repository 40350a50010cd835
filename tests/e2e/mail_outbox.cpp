/*
 * Reads action links and verification codes out of mails that lie as text files in a folder. Both
 * readers take the last matching file by name and return nullopt when there is no such file, it
 * can't be opened or it holds no link, so a caller can poll; awaitVerificationMail does that on a
 * cloud's outbox.
 */
#include "tests/e2e/mail_outbox.h"

#include <QDir>
#include <QRegularExpression>

#include "tests/e2e/app_process.h"

namespace meridale::e2e {
namespace {

QDir outboxOf(const QString& cloudFolder) { return QDir(cloudFolder + "/outbox"); }

}  // namespace

bool awaitVerificationMail(const QString& cloudFolder, int timeoutMs) {
  const QString outbox = outboxOf(cloudFolder).path();
  return eventually([&] { return newestVerificationCode(outbox).has_value(); }, timeoutMs);
}

std::optional<QString> newestActionLink(const QString& mailFolder, const QString& mode) {
  const QDir folder(mailFolder);
  // Name order is time order only while the leading millisecond counts have equally many digits.
  const QStringList mails =
      folder.entryList({QString("*-%1-*.txt").arg(mode)}, QDir::Files, QDir::Name);
  if (mails.isEmpty()) return std::nullopt;
  QFile mail(folder.filePath(mails.last()));
  if (!mail.open(QIODevice::ReadOnly)) return std::nullopt;
  // The link stands on a line of its own.
  for (const QString& line : QString::fromUtf8(mail.readAll()).split('\n')) {
    const QString trimmed = line.trimmed();
    // A sentence that mentions the link contains spaces and is passed over; trimming first keeps
    // indentation from counting.
    if (trimmed.contains("oobCode=") && !trimmed.contains(' ')) return trimmed;
  }
  return std::nullopt;
}

std::optional<std::string> newestVerificationCode(const QString& mailFolder) {
  const QDir folder(mailFolder);
  // Named "<ms>-<mode>-<random>.txt": the newest sorts last.
  const QStringList mails = folder.entryList({"*-verifyEmail-*.txt"}, QDir::Files, QDir::Name);
  if (mails.isEmpty()) return std::nullopt;
  QFile mail(folder.filePath(mails.last()));
  if (!mail.open(QIODevice::ReadOnly)) return std::nullopt;
  // The capture stops at the first character outside the set: "oobCode=aB3_x&lang=en" gives
  // "aB3_x".
  static const QRegularExpression link(R"(oobCode=([A-Za-z0-9_\-]+))");
  const QRegularExpressionMatch match = link.match(QString::fromUtf8(mail.readAll()));
  return match.hasMatch() ? std::optional<std::string>(match.captured(1).toStdString())
                          : std::nullopt;
}

}  // namespace meridale::e2e
