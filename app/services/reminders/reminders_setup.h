#pragma once

#include <memory>

#include "app/services/reminders/reminders_service.h"

namespace meridale {

/// What the service does with the foreground and the opened push messages; empty handlers are
/// not subscribed.
struct RemindersPushHandlers {
  RemindersService::MessageHandler onForegroundMessage;
  RemindersService::MessageHandler onMessageOpenedApp;
};

/// The RemindersService of this device: the signed-in user of `auth`, the cloud collection of
/// `documents`, this device's `messaging` (none: no token and no pushes) with the `push`
/// handlers, and the box "settings"; its server client posts with the user's identity token.
std::unique_ptr<RemindersService> makeRemindersService(AuthService& auth, DocumentStore& documents,
                                                       MessagingService* messaging, Box& settings,
                                                       RemindersPushHandlers push = {});

}  // namespace meridale
