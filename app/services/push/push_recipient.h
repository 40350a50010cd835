#pragma once

#include <QCoro/QCoroTask>
#include <optional>
#include <string>

#include "packages/core/notification_data.h"

namespace meridale {

class AuthService;

/// The user this device acts for: the signed-in user of `auth`, else the identifier stored
/// under "last_uid". The background worker has no auth layer and passes none, so only
/// "last_uid" counts there. None when neither names one; a failed read is logged.
QCoro::Task<std::optional<std::string>> resolveCurrentUid(const AuthService* auth);

/// Whether this device may handle `data`: only when the payload names a user and that user is
/// the current one (see resolveCurrentUid). Any other payload is dropped with an error line.
QCoro::Task<bool> shouldHandlePush(const NotificationData& data, const AuthService* auth);

}  // namespace meridale
