#pragma once

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "packages/core/entity.h"
#include "packages/core/reminder.h"
#include "packages/zones/zone.h"

class QObject;
class QWidget;

namespace meridale {

class Box;
class ServiceLocator;

/// What the reminders page reads and changes; `remindersPageServices` fills it from the app's
/// reminders service, a test with fakes.
struct RemindersPageServices {
  /// The signed-in user's own entity, read as an observable; none when signed out.
  std::function<std::optional<Entity>()> user;
  /// The user's entities, read as an observable.
  std::function<std::vector<Entity>()> entities;
  /// The service's reminders, soonest fire time first.
  std::function<std::vector<Reminder>()> reminders;
  /// Calls `onChange` on every publish of the list while `context` lives.
  std::function<QMetaObject::Connection(QObject* context, std::function<void()> onChange)>
      followRevision;
  std::function<QCoro::Task<>(std::string id)> cancelReminder;
  /// Opens the set-reminder sheet for the reminder and completes when it closes.
  std::function<QCoro::Task<>(QWidget* context, std::optional<Entity> entity, ZonePtr userZone,
                              Reminder reminder)>
      edit;
  /// Ms since the epoch; the system clock when empty.
  std::function<std::int64_t()> nowMs;
  /// The computer's own zone, where the cards show the fire moment; the device's when empty.
  std::function<ZonePtr()> localZone;
  /// The system zone the sheet falls back to without a user zone; the system's when empty.
  std::function<ZonePtr()> systemZone;
};

/// The page's services over the registered reminders service and `AppManager`; the list stays
/// empty without them.
RemindersPageServices remindersPageServices(ServiceLocator& locator, Box& settings);

}  // namespace meridale
