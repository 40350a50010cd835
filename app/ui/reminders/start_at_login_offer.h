#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace meridale {

class StartAtLogin;

/// Once notifications are allowed: asks once, over `context`, whether Meridale may start in the
/// background at login so reminders arrive while it is closed, and writes the autostart entry
/// on yes. Does nothing when the user was asked before, `startAtLogin` is null (none
/// registered) or `context` is gone. Completes when the sheet closes.
QCoro::Task<> offerStartAtLogin(QWidget* context, StartAtLogin* startAtLogin);

/// The same with the `StartAtLogin` of the service locator, when one is registered.
QCoro::Task<> offerStartAtLogin(QWidget* context);

}  // namespace meridale
