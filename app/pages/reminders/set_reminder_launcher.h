#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/ui/reminders/set_reminder_bottom_sheet.h"
#include "app/ui/time_controls/reminder_interfaces.h"

namespace meridale {

class AppManager;
class Box;
class RemindersService;
class ServiceLocator;

/// The set-reminder sheet over the app's reminders service: the permission and the sheet of the
/// time-control overlay's "Set Reminder", and the reminders page's edit. The services are looked
/// up at each call, so the launcher follows the new ones after a sign-out.
class SetReminderLauncher : public ReminderPermission, public ReminderSheetLauncher {
 public:
  /// The route the confirmation's "View All Reminders" opens.
  static constexpr const char* kRemindersLocation = "/settings/reminders";

  /// `settings` is the open "settings" box; both must outlive the launcher.
  SetReminderLauncher(ServiceLocator& locator, Box& settings);

  /// The reminders service's permission flow; false without the service.
  QCoro::Task<bool> ensurePermission(QWidget* context) override;
  /// Opens the sheet for a new reminder; does nothing without the services (logged).
  QCoro::Task<void> show(QWidget* context, ZonePtr myZone, std::optional<Entity> entity,
                         ZonedMoment moment) override;
  /// Opens the sheet for `reminder`; none without the services (logged).
  QCoro::Task<std::optional<bool>> edit(QWidget* context, std::optional<Entity> entity,
                                        ZonePtr userZone, Reminder reminder);

  /// What the sheet is given over `service` and `appManager`.
  static SetReminderBottomSheet::Services sheetServices(RemindersService& service,
                                                        AppManager& appManager, Box& settings);

 private:
  std::optional<SetReminderBottomSheet::Services> services() const;

  ServiceLocator& m_locator;
  Box& m_settings;
};

}  // namespace meridale
