/*
 * Leads from a button press to the reminder sheet: it takes the moment and the entity from the
 * store, waits for the permission, then opens the sheet. Both are fixed before the wait, so later
 * changes in the store do not alter them; the zone is read afterwards.
 */
#include "app/ui/time_controls/reminder_interfaces.h"

#include <QPointer>
#include <QWidget>

namespace meridale {

QCoro::Task<void> notifyMe(QWidget* context, TimeControls* store, std::optional<Entity> entity,
                           ReminderServices services) {
  const std::optional<ZonedMoment> moment = store->customDateTime();
  // Entities do not assign, so the one the sheet gets is built once here.
  std::optional<Entity> target = entity ? std::move(entity) : store->focalEntity();
  if (!moment || !services.permission || !services.sheet) co_return;

  // These turn null if the widget or the store is destroyed during the wait, which the raw
  // pointers would not show.
  QPointer<QWidget> shown(context);
  QPointer<TimeControls> alive(store);
  const bool granted = co_await services.permission->ensurePermission(context);
  if (!shown || !alive || !granted) co_return;

  const std::optional<std::string> userId = services.userId ? services.userId() : std::nullopt;
  if (target && userId && target->id() == *userId) target.reset();
  co_await services.sheet->show(context, store->myLocation(), std::move(target), *moment);
}

}  // namespace meridale
