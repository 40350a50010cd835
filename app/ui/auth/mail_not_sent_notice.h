#pragma once

#include <QString>

#include "app/l10n/app_localizations.h"

namespace meridale {

/// The notice that this computer kept a mail in `folder` instead of sending it, with how to set
/// sending up. The setting, example and program names are the same in every language.
inline QString mailNotSentNotice(const AppLocalizations& l10n, const QString& folder) {
  return l10n.authMailNotSentNotice(folder, QStringLiteral("MERIDALE_SMTP_URL"),
                                    QStringLiteral("smtps://mail.example.com:465"),
                                    QStringLiteral("sendmail"));
}

}  // namespace meridale
