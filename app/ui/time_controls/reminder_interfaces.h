#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <string>

#include "app/ui/time_controls/time_controls.h"

class QWidget;

namespace meridale {

/// Asks for the right to post notifications; the permission flow explains a refusal itself.
class ReminderPermission {
 public:
  virtual ~ReminderPermission() = default;
  virtual QCoro::Task<bool> ensurePermission(QWidget* context) = 0;
};

/// Opens the set-reminder sheet pinned to a moment, for an entity or (none) the user's own time,
/// and completes when it closes.
class ReminderSheetLauncher {
 public:
  virtual ~ReminderSheetLauncher() = default;
  virtual QCoro::Task<void> show(QWidget* context, ZonePtr myZone, std::optional<Entity> entity,
                                 ZonedMoment moment) = 0;
};

/// What the overlay's "Set Reminder" needs beyond the store.
struct ReminderServices {
  ReminderPermission* permission = nullptr;
  ReminderSheetLauncher* sheet = nullptr;
  /// The signed-in user's own entity identifier, or none.
  std::function<std::optional<std::string>()> userId;
};

/// Opens the reminder sheet for the store's custom moment after asking for permission: for
/// `entity`, else the focal entity; none when that is the user. Does nothing without a moment,
/// when refused, or when `context` is gone by then.
QCoro::Task<void> notifyMe(QWidget* context, TimeControls* store, std::optional<Entity> entity,
                           ReminderServices services);

}  // namespace meridale
