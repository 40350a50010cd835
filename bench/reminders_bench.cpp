// The reminders service over the desktop notifier's store: a reconcile of 500 reminders that
// schedules the 60 soonest, and one changed snapshot of 500 handled to its end (publish, cache
// rewrite, reconcile).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "app/services/reminders/reminders_service.h"
#include "app/services/reminders/tests/reminders_fixture.h"
#include "packages/vell_storage/json_storage_container.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/auth/embedded_auth.h"
#include "platform/notifications/freedesktop_notifier.h"

namespace {

using meridale::Reminder;
using meridale::RemindersService;
using ordered_json = nlohmann::ordered_json;

constexpr int kBenchReminders = 500;
// The service's clock is pinned to this instant, in milliseconds since the epoch, and all reminder
// times are counted from it, so the reminders stay upcoming however long the run takes.
constexpr qint64 kRemindersBenchNowMs = 1'800'000'000'000;

// The lambda runs on the first call only and sets the platform before it constructs the
// application, as Qt reads the variable at that point.
void ensureRemindersApplication() {
  static int argc = 1;
  static char name[] = "reminders_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    // Nothing here draws: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
}

// Reminders are one minute apart: i = 0 gets the id reminder-1000 and is due one minute after the
// bench's now, i = 499 gets reminder-1499 and is due 500 minutes after it. Index 0 is therefore
// the soonest, which the snapshot bench relies on.
Reminder remindersBenchReminder(int i, const std::string& uid) {
  Reminder r;
  r.id = "reminder-" + std::to_string(1000 + i);
  r.userId = uid;
  r.title = "Reminder " + std::to_string(i);
  r.note = "A note long enough to look like one someone wrote";
  r.targetAtMs = kRemindersBenchNowMs + (i + 1) * 60'000;
  r.fireAtMs = r.targetAtMs;
  r.displayTimeZone = "Europe/Lisbon";
  r.scheduledLocallyBy = {"bench-device"};
  r.createdAtMs = kRemindersBenchNowMs - 3'600'000;
  return r;
}

// A signed-in user with 500 upcoming reminders in the cache and a started service.
struct RemindersBenchWorld {
  RemindersBenchWorld() {
    ensureRemindersApplication();
    // The storage is shared by the whole process, and a new world is built each time a benchmark
    // function is entered, so one that is still open is closed before init points it at this
    // world's folder.
    meridale::VellStorage::close();
    QCoro::waitFor(meridale::VellStorage::init(std::make_unique<meridale::SharedPreferencesBackend>(
        std::make_shared<meridale::PreferencesStore>(dir.filePath("preferences.json")))));
    meridale::EmbeddedAuth::Options authOptions;
    authOptions.serverFolder = dir.filePath("cloud");
    authOptions.sessionPath = dir.filePath("auth_session.json");
    authOptions.signingKey = "reminders-bench-key-0123456789abcdef";
    auth = std::make_unique<meridale::EmbeddedAuth>(std::move(authOptions));
    uid = QCoro::waitFor(auth->signInAnonymously()).uid;
    notifier =
        std::make_unique<meridale::FreedesktopNotifier>(meridale::FreedesktopNotifier::Options{
            .databasePath = dir.filePath("notifications.sqlite"), .resident = false});
    for (int i = 0; i < kBenchReminders; ++i) reminders.push_back(remindersBenchReminder(i, uid));
    // The container is told how to read a reminder from JSON, which id to file it under and how to
    // write it back.
    auto* container = QCoro::waitFor(meridale::VellStorage::instance().jsonContainer<Reminder>(
        "reminders", [](const ordered_json& json) { return Reminder::fromJson(json); },
        [](const Reminder& r) { return QString::fromStdString(r.id); },
        [](const Reminder& r) { return r.toJson(); }));
    // The cache is filled before the service is made, so the 500 reminders are already there when
    // init runs.
    QCoro::waitFor(container->addAll(reminders));
    // The same token stands in each reminder's scheduledLocallyBy, so the reminders name this
    // device as one that schedules them.
    messaging.token = "bench-device";
    // The service gets plain pointers to members of this struct and does not own them, so they
    // have to outlive it.
    service = std::make_unique<RemindersService>(
        RemindersService::Dependencies{.auth = auth.get(),
                                       .documents = &cloud,
                                       .messaging = &messaging,
                                       .notifications = notifier.get(),
                                       .nowMs = [] { return kRemindersBenchNowMs; }});
    QCoro::waitFor(service->init());
  }
  // The service goes first, while the objects it points to and the storage are still there; only
  // then is the storage closed.
  ~RemindersBenchWorld() {
    service.reset();
    meridale::VellStorage::close();
  }
  // Cancels all 500 ids, not just those now scheduled, so the caller need not know which ones the
  // last reconcile picked.
  void withdrawAll() {
    for (const Reminder& r : reminders) QCoro::waitFor(service->scheduler().cancel(r.id));
  }

  // Declared first and so destroyed last: the folder is removed only after the members that keep
  // files in it are gone.
  QTemporaryDir dir;
  std::unique_ptr<meridale::EmbeddedAuth> auth;
  std::string uid;
  std::unique_ptr<meridale::FreedesktopNotifier> notifier;
  meridale::test::FakeReminderCloud cloud;
  meridale::test::FakeTokenMessaging messaging;
  std::vector<Reminder> reminders;
  std::unique_ptr<RemindersService> service;
};

void BM_Reconcile500With60ToSchedule(benchmark::State& state) {
  RemindersBenchWorld world;
  std::size_t pending = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, every round after the first would find its notifications already in place and
    // have little left to schedule. The clock is stopped meanwhile.
    world.withdrawAll();
    state.ResumeTiming();
    QCoro::waitFor(world.service->reconcile());
    state.PauseTiming();
    // Counted after each round, and the last count is reported as a check that the reconcile did
    // the work being timed.
    pending = QCoro::waitFor(world.service->scheduler().pendingReminderIds()).size();
    state.ResumeTiming();
  }
  state.counters["scheduled"] = static_cast<double>(pending);
}
BENCHMARK(BM_Reconcile500With60ToSchedule)->Unit(benchmark::kMillisecond);

// Each round the snapshot renames the soonest reminder, whose notification is then replaced.
void BM_OneChangedSnapshotOf500(benchmark::State& state) {
  RemindersBenchWorld world;
  std::vector<std::pair<std::string, ordered_json>> documents;
  // Keeps the order of the reminders, so documents[0] is the soonest one, which is sure to be
  // among those scheduled.
  for (const Reminder& r : world.reminders) documents.emplace_back(r.id, r.toJson());
  int round = 0;
  for (auto _ : state) {
    const std::string title = "Renamed " + std::to_string(++round);
    // The number in the title differs each round, so no snapshot equals the one before it.
    documents[0].second["title"] = title;
    // Read before the snapshot is delivered; read afterwards, it could already include the change
    // the loop is waiting for.
    const int revision = world.service->revision();
    world.cloud.deliver(documents);
    QElapsedTimer waited;
    waited.start();
    // Done when the soonest reminder's notification shows the new title.
    for (;;) {
      // The service's work goes on in this thread's event loop, so the wait has to keep running
      // events. It does not sleep, which would add its own delay to the result.
      QCoreApplication::processEvents();
      // A new revision tells that the list was published, not that the reconcile is over. It
      // serves as a cheap first test, and the pending reminders are fetched only once it has
      // moved.
      if (world.service->revision() != revision) {
        const auto pending = QCoro::waitFor(world.service->scheduler().pendingReminders());
        // Both id and title must match, since the old notification under the same id still carries
        // the previous title.
        const bool replaced = std::any_of(pending.begin(), pending.end(), [&](const Reminder& r) {
          return r.id == world.reminders[0].id && r.title == title;
        });
        if (replaced) break;
      }
      // Gives up after 5 seconds, so a snapshot that is never handled ends the benchmark with an
      // error and not in an endless loop.
      if (waited.elapsed() > 5000) {
        state.SkipWithError("the snapshot was not handled");
        return;
      }
    }
  }
}
BENCHMARK(BM_OneChangedSnapshotOf500)->Unit(benchmark::kMillisecond);

}  // namespace
