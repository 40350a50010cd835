#pragma once

#include <QString>
#include <optional>

namespace meridale {

/// The address a mail sender setting names: "no-reply@example.com" as it is, or the one in
/// "Meridale <no-reply@example.com>"; none when it holds no single plain address, which the
/// mail server would refuse for every mail.
std::optional<QString> mailSenderAddress(const QString& setting);

}  // namespace meridale
