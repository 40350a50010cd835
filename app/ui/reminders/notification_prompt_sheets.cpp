/*
 * Forwards each notification question to the sheet or dialog that asks it. Two of the methods hand
 * back the callee's own task, and the blocked one adds a button that starts the settings dialog
 * detached.
 */
#include "app/ui/reminders/notification_prompt_sheets.h"

#include <QPointer>

#include "app/l10n/app_localizations.h"
#include "app/ui/permissions/permission_utils.h"
#include "app/ui/reminders/enable_notifications_bottom_sheet.h"
#include "app/ui/reminders/notification_settings_dialog.h"
#include "app/ui/reminders/start_at_login_offer.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

QCoro::Task<std::optional<bool>> NotificationPromptSheets::explain(QWidget* context) {
  return EnableNotificationsBottomSheet::show(context);
}

QCoro::Task<> NotificationPromptSheets::offerStartAtLogin(QWidget* context) {
  return meridale::offerStartAtLogin(context);
}

QCoro::Task<> NotificationPromptSheets::showBlocked(QWidget* context,
                                                    LocalNotifications& facility) {
  NotificationPermissionService service(facility);
  PermissionUtils utils(service);
  // Tracks the widget without owning it: if the page is destroyed before the button is pressed,
  // the pointer reads null and the press opens nothing.
  QPointer<QWidget> shown(context);
  // The sheet's button opens the settings dialog, so the service's own default is not used.
  return utils.showPermissionPermanentlyDeniedBottomSheet(
      context, AppLocalizations::of(context).servicesUiNotificationsBlocked(), [shown, &facility] {
        if (shown) startDetached(NotificationSettingsDialog::show(shown, facility));
      });
}

}  // namespace meridale
