/*
 * Gives each thread its own notification facility, creating a FreedesktopNotifier on first use
 * unless one was provided.
 */
#include "platform/notifications/local_notifications.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/notifications/freedesktop_notifier.h"

namespace meridale {

namespace {

thread_local std::shared_ptr<LocalNotifications> t_facility;

}  // namespace

LocalNotifications& LocalNotifications::forThisThread() {
  if (!t_facility) {
    // Decided once, when the facility is made: before the application object exists this is false,
    // so the main thread's first call must come after it.
    const bool resident =
        QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    t_facility =
        std::make_shared<FreedesktopNotifier>(FreedesktopNotifier::Options{.resident = resident});
  }
  return *t_facility;
}

void LocalNotifications::provideForThisThread(std::shared_ptr<LocalNotifications> facility) {
  t_facility = std::move(facility);
}

}  // namespace meridale
