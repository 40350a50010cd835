#pragma once

#include <QCoro/QCoroTask>

#include "app/services/reminders/reminders_service.h"
#include "platform/messaging/messaging_service.h"

namespace meridale {

class AuthService;

/// A push that arrived while the app is in front: a reminder push is shown unless a local
/// notification stands for it; a cancellation withdraws the local notification, then the
/// notifications are reconciled with the list, so an edited reminder is scheduled again at
/// its new time. Only pushes for the current user of `auth` count. Never fails (logged).
QCoro::Task<> handleForegroundMessage(RemindersService& service, RemoteMessage message,
                                      const AuthService* auth);

/// A push the user opened: its embedded reminder, or the listed one of its id, becomes the
/// service's pending tap, which opens the reminder details. Only pushes for the current user
/// of `auth` count. Never fails (logged).
QCoro::Task<> handleMessageOpenedApp(RemindersService& service, RemoteMessage message,
                                     const AuthService* auth);

/// Reconciles `service`'s notifications after each message the background worker handled: a
/// withdrawal there may have hit a reminder that was only edited and is listed here at its new
/// time. Stops with the service.
void reconcileAfterBackgroundPushes(MessagingService& messaging, RemindersService& service);

/// The foreground and the opened handler of RemindersService, both over the user of `auth`.
RemindersPushHandlers pushMessageHandlers(const AuthService& auth);

}  // namespace meridale
