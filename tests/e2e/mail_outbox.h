#pragma once

#include <QString>
#include <optional>
#include <string>

namespace meridale::e2e {

/// The code of the newest verification mail in `mailFolder` (a cloud's outbox, or a
/// meridale-cloud's mail folder: the same files); none while there is no such mail yet, or
/// it is still being written.
std::optional<std::string> newestVerificationCode(const QString& mailFolder);

/// The action link of the newest `mode` ("verifyEmail", "resetPassword") mail in `mailFolder`,
/// as its text gives it; none while there is none.
std::optional<QString> newestActionLink(const QString& mailFolder, const QString& mode);

/// Waits up to `timeoutMs` for the cloud in `cloudFolder` to have mailed a verification link;
/// false when none came.
bool awaitVerificationMail(const QString& cloudFolder, int timeoutMs = 10000);

}  // namespace meridale::e2e
