#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/l10n/app_date_format.h"
#include "packages/core/reminder.h"
#include "packages/zones/zone.h"

namespace meridale {

class AppLocalizations;

/// Shows a reminder whose notification was clicked: its title and message, the moment in the
/// reminder's zone and in the user's own, the lead time and where it is delivered.
class ReminderDetailsBottomSheet : public QWidget {
  Q_OBJECT
 public:
  /// What the rows are written with: the user's own zone (their location, else the device's)
  /// and the date format of the user's settings.
  struct Clock {
    ZonePtr yourZone;
    AppDateFormat format;
  };

  /// Opens the sheet over `context`; completes when it is gone.
  static QCoro::Task<> show(QWidget* context, Reminder reminder, Clock clock);

  ReminderDetailsBottomSheet(QWidget* context, Reminder reminder, Clock clock);

  /// The part of the zone name after its last "/", with "_" as spaces; "UTC" for a zone the
  /// database lacks, since the moment is then shown in UTC.
  static QString zoneLabel(const std::string& displayTimeZone);
  /// The lead time's fixed label, the same in every language: "5 min before".
  static QString leadTimeLabel(ReminderLeadTime leadTime, const AppLocalizations& texts);

 private:
  Reminder m_reminder;
};

}  // namespace meridale
