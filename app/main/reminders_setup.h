#pragma once

#include <memory>

#include "app/services/reminders/reminders_service.h"

namespace meridale {

/// The RemindersService of this device: the signed-in user of `auth`, the cloud collection of
/// `documents`, this device's `messaging` (none: no token and no pushes) with the `push`
/// handlers, and the box "settings"; its server client posts with the user's identity token.
/// A tapped reminder opens the reminder details sheet, and the permission is asked for through
/// the notification sheets.
std::unique_ptr<RemindersService> makeRemindersService(AuthService& auth, DocumentStore& documents,
                                                       MessagingService* messaging, Box& settings,
                                                       RemindersPushHandlers push = {});

}  // namespace meridale
