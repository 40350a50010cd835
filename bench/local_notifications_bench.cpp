// The reminder scheduler over the desktop notifier's store: scheduling 60 reminders, and
// listing the pending payloads of 60.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include "app/services/reminders/local_notification_scheduler.h"
#include "platform/notifications/freedesktop_notifier.h"

namespace {

using meridale::FreedesktopNotifier;
using meridale::LocalNotificationScheduler;
using meridale::Reminder;

constexpr int kReminderCount = 60;
constexpr qint64 kBenchNowMs = 1'800'000'000'000;

// Both benchmarks call this first, so either can run alone. The static pointer makes one
// application for the process, and it is never deleted.
void ensureNotificationsApplication() {
  // QApplication keeps referring to argc and argv for as long as it lives, so they are static too.
  static int argc = 1;
  static char name[] = "local_notifications_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // Nothing here draws: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
}

// Not resident: the worker's role, which writes the store without touching the desktop.
std::unique_ptr<FreedesktopNotifier> makeBenchNotifier(const QTemporaryDir& dir) {
  return std::make_unique<FreedesktopNotifier>(FreedesktopNotifier::Options{
      .databasePath = dir.path() + "/notifications.sqlite", .resident = false});
}

Reminder benchReminder(int i) {
  Reminder r;
  r.id = "reminder-" + std::to_string(i);
  r.userId = "u1";
  r.title = "Reminder " + std::to_string(i);
  r.note = "A note long enough to look like one someone wrote";
  // One minute apart, starting a minute after the fixed clock: i = 0 is due at +60,000 ms and i =
  // 59 at +3,600,000 ms, so none is already past.
  r.targetAtMs = kBenchNowMs + (i + 1) * 60'000;
  r.fireAtMs = r.targetAtMs;
  r.displayTimeZone = "Europe/Lisbon";
  return r;
}

void BM_Schedule60Reminders(benchmark::State& state) {
  ensureNotificationsApplication();
  // Declared before the notifier and the scheduler, so it is destroyed after them and the
  // database's folder outlives its users.
  QTemporaryDir dir;
  auto notifier = makeBenchNotifier(dir);
  LocalNotificationScheduler scheduler(*notifier, [] { return kBenchNowMs; });
  for (auto _ : state) {
    // Each call is waited for before the next starts, so the time is that of 60 schedulings in
    // sequence. From the second iteration on, the ids repeat those already scheduled.
    for (int i = 0; i < kReminderCount; ++i) QCoro::waitFor(scheduler.schedule(benchReminder(i)));
  }
}
BENCHMARK(BM_Schedule60Reminders)->Unit(benchmark::kMillisecond);

void BM_List60PendingPayloads(benchmark::State& state) {
  ensureNotificationsApplication();
  QTemporaryDir dir;
  auto notifier = makeBenchNotifier(dir);
  LocalNotificationScheduler scheduler(*notifier, [] { return kBenchNowMs; });
  // Filling the store happens before the loop, so only the listing is timed.
  for (int i = 0; i < kReminderCount; ++i) QCoro::waitFor(scheduler.schedule(benchReminder(i)));
  size_t count = 0;
  for (auto _ : state) count = QCoro::waitFor(scheduler.pendingReminders()).size();
  // The size of the last listing, reported so that a run shows how many reminders it really
  // listed.
  state.counters["reminders"] = static_cast<double>(count);
}
BENCHMARK(BM_List60PendingPayloads)->Unit(benchmark::kMillisecond);

}  // namespace
