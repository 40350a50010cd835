#include "server/mail_sender.h"

#include <QRegularExpression>

namespace meridale {

std::optional<QString> mailSenderAddress(const QString& setting) {
  QString address = setting.trimmed();
  if (address.endsWith('>')) {
    const auto open = address.lastIndexOf('<');
    if (open < 0) return std::nullopt;
    address = address.mid(open + 1, address.size() - open - 2).trimmed();
  }
  // One @ between a local part and a domain, neither holding spaces, brackets or controls.
  static const QRegularExpression plain(QStringLiteral(R"(^[^\s<>@",;]+@[^\s<>@",;]+$)"));
  if (!plain.match(address).hasMatch()) return std::nullopt;
  return address;
}

}  // namespace meridale
