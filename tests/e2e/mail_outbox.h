#pragma once

#include <QString>

namespace meridale::e2e {

/// Follows the newest verification link the embedded cloud in `cloudFolder` mailed, as a
/// person opening the mail would: the cloud marks the address verified. False (and a test
/// failure saying why) when there is no such mail or the cloud refuses the code.
bool followNewestVerificationLink(const QString& cloudFolder);

/// Waits up to `timeoutMs` for the cloud in `cloudFolder` to have mailed a verification link;
/// false when none came.
bool awaitVerificationMail(const QString& cloudFolder, int timeoutMs = 10000);

}  // namespace meridale::e2e
