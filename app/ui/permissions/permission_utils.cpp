/*
 * Turns the state of a permission into a yes or no, asking the system once if it is still
 * undecided. checkPermission first reads the status, then requests if needed, and starts an
 * explaining sheet on refusal. The sheets run detached, so the answer comes back without waiting
 * for the user to close them; trying again happens through the retry callback, not through the
 * returned value.
 */
#include "app/ui/permissions/permission_utils.h"

#include <string>

#include "app/l10n/app_localizations.h"
#include "app/ui/permissions/permission_denied_bottom_sheet.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/standard_output.h"

namespace meridale {

namespace {

// Fixed for the permanent refusal, while the sheet that offers a retry takes the theme's primary
// colour.
const QColor kRed(0xF4, 0x43, 0x36);

}  // namespace

QCoro::Task<bool> PermissionUtils::checkPermission(QPointer<QWidget> context, QString deniedMessage,
                                                   std::function<void()> retry,
                                                   QString permanentlyDeniedMessage) {
  const PermissionStatus status = co_await m_service.status();
  debugPrint("Permission status: " + std::string(permissionStatusName(status)));
  if (status == PermissionStatus::granted) co_return true;
  if (status == PermissionStatus::permanentlyDenied) {
    // The widget may have been destroyed during the wait for the status, which is why the context
    // is a QPointer.
    if (context)
      startDetached(showPermissionPermanentlyDeniedBottomSheet(context, permanentlyDeniedMessage));
    co_return false;
  }
  // Only a plain denial leads to the system prompt; the remaining states end here without a sheet.
  if (status != PermissionStatus::denied) co_return false;

  const PermissionStatus answer = co_await m_service.request();
  debugPrint("Permission request status: " + std::string(permissionStatusName(answer)));
  if (answer == PermissionStatus::granted) co_return true;
  // The page was closed while the system prompt was up: nobody to explain it to.
  if (!context) co_return false;
  if (answer == PermissionStatus::permanentlyDenied) {
    startDetached(showPermissionPermanentlyDeniedBottomSheet(context, permanentlyDeniedMessage));
  } else {
    startDetached(showPermissionDeniedBottomSheet(context, deniedMessage, std::move(retry)));
  }
  co_return false;
}

QCoro::Task<> PermissionUtils::showPermissionDeniedBottomSheet(QWidget* context, QString message,
                                                               std::function<void()> retry) {
  return PermissionDeniedBottomSheet::show(
      context, {.actionLabel = AppLocalizations::of(context).servicesUiTryAgain(),
                .action = std::move(retry),
                .icon = QStringLiteral("warning_amber"),
                .iconColor = ThemeProvider::colorSchemeOf(context).primary,
                .message = std::move(message)});
}

QCoro::Task<> PermissionUtils::showPermissionPermanentlyDeniedBottomSheet(
    QWidget* context, QString message, std::function<void()> onOpenSettings) {
  if (!onOpenSettings) {
    // Captures the service itself and not this object, so the button works after the
    // PermissionUtils is gone; the service must outlive the sheet.
    onOpenSettings = [&service = m_service] { startDetached(service.openAppSettings()); };
  }
  return PermissionDeniedBottomSheet::show(
      context, {.actionLabel = AppLocalizations::of(context).servicesUiOpenSettings(),
                .action = std::move(onOpenSettings),
                .icon = QStringLiteral("error_outline"),
                .iconColor = kRed,
                .message = std::move(message)});
}

}  // namespace meridale
