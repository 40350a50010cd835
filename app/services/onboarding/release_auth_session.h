#pragma once

#include <QCoro/QCoroTask>

#include "app/services/app_manager/session_services.h"

namespace meridale {

class AuthService;

/// Backs out of a sign-in whose account document could not be read: releases the device's push
/// registration (`notifications` null: the service is absent) and signs out. Never fails;
/// every failure is logged.
QCoro::Task<> releaseAuthSession(AuthService& auth, NotificationsReset* notifications);

}  // namespace meridale
