#include "app/pages/reminders/set_reminder_launcher.h"

#include <QPointer>

#include "app/routing/router.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/reminders/reminders_service.h"
#include "app/ui/system_title/system_title.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

// The reminders service as the sheet sees it.
class RemindersServiceBackend : public SetReminderBackend {
 public:
  RemindersServiceBackend(RemindersService& service, Box& settings)
      : m_service(&service), m_settings(settings) {}

  QCoro::Task<bool> hasPermission() override {
    if (!m_service) return falseTask();
    return m_service->scheduler().hasPermission();
  }
  QCoro::Task<bool> ensurePermission(QWidget* context) override {
    if (!m_service) return falseTask();
    return m_service->scheduler().ensurePermission(context);
  }
  QCoro::Task<std::optional<SavedReminder>> createReminder(
      ReminderRequest request, std::optional<std::string> entityId) override {
    if (!m_service) return noneTask();
    return m_service->createReminder(std::move(request), std::move(entityId));
  }
  QCoro::Task<std::optional<SavedReminder>> updateReminder(Reminder editing,
                                                           ReminderRequest request) override {
    if (!m_service) return noneTask();
    return m_service->updateReminder(std::move(editing), std::move(request));
  }
  ZonedMoment nextOccurrence(const ZonedMoment& picked, std::int64_t nowMs) const override {
    return RemindersService::nextOccurrence(picked, nowMs);
  }
  bool cloudNotificationsEnabled() const override {
    return RemindersService::cloudNotificationsEnabled(m_settings);
  }

 private:
  static QCoro::Task<bool> falseTask() { co_return false; }
  static QCoro::Task<std::optional<SavedReminder>> noneTask() { co_return std::nullopt; }

  // A sign-out disposes the service while a sheet may still be open.
  QPointer<RemindersService> m_service;
  Box& m_settings;
};

// The title of the page shown now, given back when the pushed page closes.
std::optional<QString> shownTitle(QWidget* context) {
  for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
    if (auto* handler = qobject_cast<SystemTitleHandler*>(widget)) return handler->title();
  }
  return std::nullopt;
}

QCoro::Task<> pushReminders(QPointer<Router> router, std::optional<QString> title) {
  QCoro::Task<std::any> pushed = router->push(SetReminderLauncher::kRemindersLocation);
  co_await std::move(pushed);
  setSystemTitle(title);
}

}  // namespace

SetReminderLauncher::SetReminderLauncher(ServiceLocator& locator, Box& settings)
    : m_locator(locator), m_settings(settings) {}

SetReminderBottomSheet::Services SetReminderLauncher::sheetServices(RemindersService& service,
                                                                    AppManager& appManager,
                                                                    Box& settings) {
  SetReminderBottomSheet::Services services;
  services.backend = std::make_shared<RemindersServiceBackend>(service, settings);
  services.user = [manager = QPointer<AppManager>(&appManager)]() -> std::optional<Entity> {
    return manager ? manager->user() : std::nullopt;
  };
  services.settings = &settings;
  services.openAllReminders = [](QWidget* context) {
    QPointer<Router> router = Router::of(context);
    if (!router) {
      VellLogger::warning<SetReminderLauncher>("No router above the view; reminders not opened.");
      return;
    }
    startDetached(pushReminders(router, shownTitle(context)));
  };
  return services;
}

std::optional<SetReminderBottomSheet::Services> SetReminderLauncher::services() const {
  if (!m_locator.isRegistered<RemindersService>() || !m_locator.isRegistered<AppManager>()) {
    VellLogger::warning<SetReminderLauncher>(
        "Reminders are not available; the set-reminder sheet was not opened.");
    return std::nullopt;
  }
  return sheetServices(m_locator.get<RemindersService>(), m_locator.get<AppManager>(), m_settings);
}

QCoro::Task<bool> SetReminderLauncher::ensurePermission(QWidget* context) {
  if (!m_locator.isRegistered<RemindersService>()) co_return false;
  QCoro::Task<bool> asked = m_locator.get<RemindersService>().scheduler().ensurePermission(context);
  const bool granted = co_await std::move(asked);
  co_return granted;
}

QCoro::Task<void> SetReminderLauncher::show(QWidget* context, ZonePtr myZone,
                                            std::optional<Entity> entity, ZonedMoment moment) {
  std::optional<SetReminderBottomSheet::Services> sheet = services();
  if (!sheet) co_return;
  QCoro::Task<std::optional<bool>> shown =
      SetReminderBottomSheet::show(context, std::move(myZone), std::move(entity), std::move(moment),
                                   std::nullopt, std::move(*sheet));
  co_await std::move(shown);
}

QCoro::Task<std::optional<bool>> SetReminderLauncher::edit(QWidget* context,
                                                           std::optional<Entity> entity,
                                                           ZonePtr userZone, Reminder reminder) {
  std::optional<SetReminderBottomSheet::Services> sheet = services();
  if (!sheet) co_return std::nullopt;
  QCoro::Task<std::optional<bool>> shown = SetReminderBottomSheet::edit(
      context, std::move(entity), std::move(userZone), std::move(reminder), std::move(*sheet));
  const std::optional<bool> result = co_await std::move(shown);
  co_return result;
}

}  // namespace meridale
