#pragma once

#include <QString>

#include "packages/core/entity_sources.h"
#include "packages/core/reminder_lead_time.h"

class QWidget;

namespace meridale {

class AppLocalizations;
class AppNumberFormat;
class SettingsBox;

/// The lead time's message ("5 minutes before") with its digits written by digits.
QString localizedLabel(ReminderLeadTime value, const AppLocalizations& l10n,
                       const AppNumberFormat& digits);
/// The same with the catalogue of widget's scope and AppNumberFormat::forLocale of its locale.
/// Throws BadStateError without a LocalizationScope above widget.
QString localizedLabel(ReminderLeadTime value, const QWidget* widget, const SettingsBox* settings);

/// "Custom", "Contact" from the catalogue; the services' own names in every language.
QString localizedLabel(NameSource value, const AppLocalizations& l10n);
QString localizedLabel(NameSource value, const QWidget* widget);

/// "Icon", "Custom", "Contact" from the catalogue; the services' own names in every language.
QString localizedLabel(PhotoSource value, const AppLocalizations& l10n);
QString localizedLabel(PhotoSource value, const QWidget* widget);

}  // namespace meridale
