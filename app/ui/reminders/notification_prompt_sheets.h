#pragma once

#include "app/services/notifications/notification_prompts.h"

namespace meridale {

/// The notification services' questions as this app's sheets: the explaining sheet, the
/// start-at-login offer and the blocked sheet that opens the notification settings dialog.
class NotificationPromptSheets : public NotificationPrompts {
 public:
  QCoro::Task<std::optional<bool>> explain(QWidget* context) override;
  QCoro::Task<> offerStartAtLogin(QWidget* context) override;
  QCoro::Task<> showBlocked(QWidget* context, LocalNotifications& facility) override;
};

}  // namespace meridale
