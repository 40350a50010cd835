#pragma once

#include <string>

#include "packages/core/reminder.h"
#include "packages/core/reminder_lead_time.h"
#include "packages/core/zoned_moment.h"

namespace meridale {

/// What the set-reminder sheet asks for when it creates or edits a reminder.
struct ReminderRequest {
  /// Whether the reminder also goes to the user's other devices.
  bool cloudEnabled = true;
  /// The IANA zone the reminder is shown in.
  std::string displayTimeZone;
  ReminderLeadTime leadTime = ReminderLeadTime::exact;
  /// Empty or blank for none.
  std::string note;
  /// The picked moment, already rolled forward with `RemindersService::nextOccurrence`.
  ZonedMoment target;
  std::string title;
};

/// A reminder as created or edited, and whether this device scheduled its notification (not
/// when its moment has passed, the scheduling failed, or it belongs to another device only).
struct SavedReminder {
  Reminder reminder;
  bool scheduledHere = false;
};

}  // namespace meridale
