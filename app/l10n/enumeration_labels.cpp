/*
 * Maps enumeration values to the labels shown to the user. Each enumeration has an overload that
 * works on a given catalogue and a shorter one that looks the catalogue up from a widget and
 * forwards to the first. Lead times also pass through the number format, since their texts may
 * contain digits; the name and photo sources do not.
 */
#include "app/l10n/enumeration_labels.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"

namespace meridale {

QString localizedLabel(ReminderLeadTime value, const AppLocalizations& l10n,
                       const AppNumberFormat& digits) {
  // Stays empty for a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new enumerator lacks a label.
  QString text;
  switch (value) {
    case ReminderLeadTime::exact:
      text = l10n.remindersLeadTimeExact();
      break;
    case ReminderLeadTime::oneMinute:
      text = l10n.remindersLeadTimeOneMinute();
      break;
    case ReminderLeadTime::twoMinutes:
      text = l10n.remindersLeadTimeTwoMinutes();
      break;
    case ReminderLeadTime::threeMinutes:
      text = l10n.remindersLeadTimeThreeMinutes();
      break;
    case ReminderLeadTime::fourMinutes:
      text = l10n.remindersLeadTimeFourMinutes();
      break;
    case ReminderLeadTime::fiveMinutes:
      text = l10n.remindersLeadTimeFiveMinutes();
      break;
    case ReminderLeadTime::tenMinutes:
      text = l10n.remindersLeadTimeTenMinutes();
      break;
    case ReminderLeadTime::fifteenMinutes:
      text = l10n.remindersLeadTimeFifteenMinutes();
      break;
    case ReminderLeadTime::thirtyMinutes:
      text = l10n.remindersLeadTimeThirtyMinutes();
      break;
    case ReminderLeadTime::oneHour:
      text = l10n.remindersLeadTimeOneHour();
      break;
  }
  // All cases meet here instead of returning directly, so that each label has its ASCII digits
  // mapped: a "5" in the text appears in the user's digits.
  return digits.digits(text);
}

QString localizedLabel(ReminderLeadTime value, const QWidget* widget, const SettingsBox* settings) {
  // Catalogue and digits are looked up from the same widget, which needs a LocalizationScope above
  // it: AppNumberFormat::of throws BadStateError otherwise. Null settings are accepted and allow
  // native digits.
  return localizedLabel(value, AppLocalizations::of(widget), AppNumberFormat::of(widget, settings));
}

// The service names are brands: the same in every language.
QString localizedLabel(NameSource value, const AppLocalizations& l10n) {
  switch (value) {
    case NameSource::custom:
      return l10n.entityUiSourceCustom();
    case NameSource::contact:
      return l10n.entityUiSourceContact();
    case NameSource::slack:
      return QStringLiteral("Slack");
    case NameSource::discord:
      return QStringLiteral("Discord");
    case NameSource::github:
      return QStringLiteral("GitHub");
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

QString localizedLabel(NameSource value, const QWidget* widget) {
  return localizedLabel(value, AppLocalizations::of(widget));
}

QString localizedLabel(PhotoSource value, const AppLocalizations& l10n) {
  switch (value) {
    case PhotoSource::icon:
      return l10n.entityUiSourceIcon();
    case PhotoSource::custom:
      // The custom and contact labels are the same messages the NameSource overload uses, so
      // rewording one changes both places.
      return l10n.entityUiSourceCustom();
    case PhotoSource::contact:
      return l10n.entityUiSourceContact();
    case PhotoSource::slack:
      return QStringLiteral("Slack");
    case PhotoSource::discord:
      return QStringLiteral("Discord");
    case PhotoSource::github:
      return QStringLiteral("GitHub");
  }
  return {};
}

QString localizedLabel(PhotoSource value, const QWidget* widget) {
  return localizedLabel(value, AppLocalizations::of(widget));
}

}  // namespace meridale
