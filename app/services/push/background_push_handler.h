#pragma once

#include <QCoro/QCoroTask>
#include <memory>

#include "packages/core/notification_data.h"
#include "platform/messaging/messaging_service.h"

namespace meridale {

/// The handler the messaging layer runs for each message that arrives while the app is not in
/// front, on a worker thread of its own. It sets up that thread's logging (printing) and
/// storage over the preferences file, prints the message and processes its payload with
/// schedulers of its own; it touches no UI object, service locator or cloud service. Never
/// fails (logged).
QCoro::Task<> firebaseMessagingBackgroundHandler(RemoteMessage message);

/// Acts on a payload in the background worker: only one for the user stored under "last_uid";
/// a reminder push is shown unless a local notification stands for it, a cancellation
/// withdraws the local notification. Never fails (logged).
QCoro::Task<> processNotification(std::shared_ptr<const NotificationData> data);

}  // namespace meridale
