#pragma once

#include <QCoro/QCoroTask>
#include <cstdint>
#include <optional>
#include <string>

#include "app/services/reminders/reminder_request.h"

class QWidget;

namespace meridale {

/// What the set-reminder sheet saves through: the reminders service and its scheduler in the
/// app, a fake in tests.
class SetReminderBackend {
 public:
  virtual ~SetReminderBackend() = default;
  /// Whether notifications may be shown now.
  virtual QCoro::Task<bool> hasPermission() = 0;
  /// Explains, then asks the system; false when refused or when `context` is gone.
  virtual QCoro::Task<bool> ensurePermission(QWidget* context) = 0;
  /// None when nobody is signed in or the entity belongs to the demo.
  virtual QCoro::Task<std::optional<SavedReminder>> createReminder(
      ReminderRequest request, std::optional<std::string> entityId) = 0;
  /// None when nobody is signed in; the reminder keeps its entity.
  virtual QCoro::Task<std::optional<SavedReminder>> updateReminder(Reminder editing,
                                                                   ReminderRequest request) = 0;
  /// `picked` when it lies after `nowMs`, else the same wall time on the next day.
  virtual ZonedMoment nextOccurrence(const ZonedMoment& picked, std::int64_t nowMs) const = 0;
  /// Whether a new reminder goes to all devices unless the user says otherwise.
  virtual bool cloudNotificationsEnabled() const = 0;
};

}  // namespace meridale
