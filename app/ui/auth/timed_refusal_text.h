#pragma once

#include <QString>
#include <algorithm>
#include <optional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"

namespace meridale {

/// The words for an authentication refusal that lifts by itself (a sign-in lock, a spent mail
/// budget) `retryAfterMs` from now, in whole minutes rounded up; none for another code, or
/// when the service told no wait.
inline std::optional<QString> timedRefusalText(const std::string& code, qint64 retryAfterMs,
                                               const AppLocalizations& l10n,
                                               const AppNumberFormat& format) {
  if (retryAfterMs <= 0) return std::nullopt;
  const qint64 minutes = std::max<qint64>(1, (retryAfterMs + 59'999) / 60'000);
  const QString minutesText = format.digits(QString::number(minutes));
  if (code == "sign-in-locked") return l10n.authUiSignInLockedError(minutes, minutesText);
  if (code == "mail-limit-reached") return l10n.authUiMailLimitReachedError(minutes, minutesText);
  return std::nullopt;
}

}  // namespace meridale
