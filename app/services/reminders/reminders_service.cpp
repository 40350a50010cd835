/*
 * Keeps the reminders in memory and this device's notifications in step with them. Start-up
 * publishes the cached list, then follows the signed-in user's cloud documents; a snapshot that
 * differs from the list is published, cached and reconciled. `publish` swaps in a new sorted,
 * immutable list, so a coroutine may hold the old one across an await. `reconcile` compares the
 * list with the pending notifications, scheduling what is missing or outdated and withdrawing what
 * is left over. A tapped reminder waits in a single slot until a visible view can present it.
 */
#include "app/services/reminders/reminders_service.h"

#include <QDateTime>
#include <QGuiApplication>
#include <algorithm>
#include <map>
#include <set>

#include "app/routing/navigator_key.h"
#include "app/routing/router_view.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_storage/json_storage_container.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/zones/zone_database.h"
#include "platform/auth/auth_service.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

using ReminderJson = nlohmann::ordered_json;

constexpr std::int64_t kDayMs = 86'400'000;

void sortByFireTime(std::vector<Reminder>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Reminder& a, const Reminder& b) { return a.fireAtMs < b.fireAtMs; });
}

// What a notification shows; a pending one that differs was edited elsewhere.
bool showsTheSame(const Reminder& pending, const Reminder& listed) {
  return pending.fireAtMs == listed.fireAtMs && pending.title == listed.title &&
         pending.note == listed.note;
}

}  // namespace

// The scheduler is built from `m_deps`, so `m_deps` must stay declared before it in the class. The
// list starts empty rather than null, because methods dereference it without a check.
RemindersService::RemindersService(Dependencies dependencies)
    : m_deps(std::move(dependencies)),
      m_scheduler(
          m_deps.notifications ? *m_deps.notifications : LocalNotifications::forThisThread(),
          [this] { return now(); }, m_deps.prompts),
      m_reminders(std::make_shared<const std::vector<Reminder>>()) {
  if (!m_deps.currentView) {
    m_deps.currentView = []() -> QWidget* { return navigatorKey().currentView(); };
  }
}

RemindersService::~RemindersService() { onDispose(); }

std::int64_t RemindersService::now() const {
  return m_deps.nowMs ? m_deps.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<std::string> RemindersService::currentUid() const {
  if (!m_deps.auth) return std::nullopt;
  const auto user = m_deps.auth->currentUser();
  return user ? std::optional<std::string>(user->uid) : std::nullopt;
}

// Sorts soonest first, which the cap in `reconcile` relies on. The signal comes last, so a slot
// that reads the list already finds the new one.
void RemindersService::publish(std::vector<Reminder> list) {
  sortByFireTime(list);
  m_reminders = std::make_shared<const std::vector<Reminder>>(std::move(list));
  ++m_revision;
  emit revisionChanged(m_revision);
}

// ---- start-up --------------------------------------------------------------------------------

QCoro::Task<> RemindersService::init() {
  QPointer<RemindersService> self(this);
  try {
    co_await m_scheduler.init();
  } catch (const std::exception& error) {
    logError("Failed to initialise reminder scheduler",
             {.error = LogError(error), .stackTrace = StackTrace::current()});
  }
  readDeviceToken();

  try {
    JsonStorageContainer<Reminder>* container = co_await cache();
    std::vector<Reminder> cached = co_await container->getValues();
    if (self) publish(std::move(cached));
  } catch (const std::exception& error) {
    logError("Failed to load cached reminders",
             {.error = LogError(error), .stackTrace = StackTrace::current()});
  }
  if (!self) co_return;

  // A user who signs in later (every first run does) is followed from then on.
  if (m_deps.auth) {
    listenTo(m_deps.auth, &AuthService::authStateChanged, this, [this] { followSignedInUser(); });
  }
  // Covers a user who is already signed in; if the signal came first, the matching uid and live
  // listener make this call return at once.
  followSignedInUser();

  if (m_deps.messaging) {
    if (m_deps.onForegroundMessage) {
      listenTo(m_deps.messaging, &MessagingService::foregroundMessage, this,
               [this](const RemoteMessage& message) {
                 startDetached(m_deps.onForegroundMessage(*this, message));
               });
    }
    if (m_deps.onMessageOpenedApp) {
      listenTo(m_deps.messaging, &MessagingService::messageOpenedApp, this,
               [this](const RemoteMessage& message) {
                 startDetached(m_deps.onMessageOpenedApp(*this, message));
               });
      startDetached(
          [](QPointer<RemindersService> service, MessagingService* messaging) -> QCoro::Task<> {
            std::optional<RemoteMessage> initial = co_await messaging->getInitialMessage();
            if (service && initial && service->m_deps.onMessageOpenedApp)
              co_await service->m_deps.onMessageOpenedApp(*service, std::move(*initial));
          }(self, m_deps.messaging));
    }
  }

  listenTo(&m_scheduler, &LocalNotificationScheduler::taps, this,
           [this](const Reminder& reminder) { queueTap(reminder); });

  // A process without a GUI has no application state to follow.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The connection is kept so that `onDispose` can cut it.
    m_lifecycle = connect(gui, &QGuiApplication::applicationStateChanged, this,
                          [this](Qt::ApplicationState state) {
                            if (state == Qt::ApplicationActive) reconcileInBackground();
                          });
  }

  try {
    co_await reconcile();
  } catch (const std::exception& error) {
    // A facility that keeps failing leaves this run without local notifications.
    logError("Failed to reconcile reminders with local notifications",
             {.error = LogError(error), .stackTrace = StackTrace::current()});
  }
}

void RemindersService::readDeviceToken() {
  if (m_tokenRead) return;
  // An engaged `m_tokenRead` marks the read as started, so later callers share it instead of
  // asking again. It completes with none when there is no messaging or the read fails, so waiters
  // are released; a failed read is not retried.
  m_tokenRead.emplace();
  Completer<std::optional<std::string>> read = *m_tokenRead;
  if (!m_deps.messaging) {
    read.complete(std::nullopt);
    return;
  }
  startDetached([](QPointer<RemindersService> self, MessagingService* messaging,
                   Completer<std::optional<std::string>> read) -> QCoro::Task<> {
    std::optional<std::string> token;
    try {
      token = co_await messaging->getToken();
    } catch (const std::exception& error) {
      VellLogger::warning<RemindersService>("Could not read FCM token for reminder attribution",
                                            {.data = ReminderJson{{"error", error.what()}}});
    }
    // Stored before the completion: callers resumed by it go on to `belongsHere`, which reads
    // `m_deviceToken`.
    if (self) self->m_deviceToken = token;
    read.complete(token);
  }(QPointer<RemindersService>(this), m_deps.messaging, read));
}

QCoro::Task<std::optional<std::string>> RemindersService::deviceToken() {
  readDeviceToken();
  Completer<std::optional<std::string>> read = *m_tokenRead;
  std::optional<std::string> token = co_await read.future();
  co_return token;
}

// Opens the container at first use, keyed by reminder id. A failure to open reaches the caller and
// leaves `m_cache` unset, so the next call tries again.
QCoro::Task<JsonStorageContainer<Reminder>*> RemindersService::cache() {
  if (!m_cache) {
    JsonStorageContainer<Reminder>* container =
        co_await VellStorage::instance().jsonContainer<Reminder>(
            kCollection, [](const ReminderJson& json) { return Reminder::fromJson(json); },
            [](const Reminder& reminder) { return QString::fromStdString(reminder.id); },
            [](const Reminder& reminder) { return reminder.toJson(); });
    m_cache = container;
  }
  co_return m_cache;
}

// ---- the cloud listener ----------------------------------------------------------------------

void RemindersService::followSignedInUser() {
  const std::optional<std::string> uid = currentUid();
  // Nothing to do while the same user's listener lives, or when nobody is signed in and nobody was
  // followed. After a stream failure the uid is still recorded but the listener is gone, so the
  // same user gets a new one. Signing out stops the listener and leaves the list as it is.
  if (uid == m_listenedUid && (m_listener || !uid)) return;
  stopListening();
  if (!uid || !m_deps.documents) return;
  m_listenedUid = uid;
  QPointer<RemindersService> self(this);
  m_listener = m_deps.documents->listenQuery(
      DocumentQuery(kCollection).whereEqual("userId", *uid),
      [self](const QuerySnapshot& snapshot) {
        if (self) self->onSnapshot(snapshot);
      },
      [self](const DocumentStoreError& error) {
        VellLogger::error<RemindersService>(
            "Reminders stream failed",
            {.error = LogError(error), .stackTrace = StackTrace::current()});
        if (self) self->m_listener.reset();
      },
      DocumentStore::MetadataChanges::exclude);
}

void RemindersService::stopListening() {
  if (m_listener) m_listener->remove();
  m_listener.reset();
  m_listenedUid.reset();
  // A snapshot still waiting belongs to the former user and must not be published after a switch.
  m_nextSnapshot.reset();
}

// Holds only the newest snapshot: if B and C arrive while A is being handled, C replaces B and
// only C is handled next. An unreadable document is skipped without losing the rest.
void RemindersService::onSnapshot(const QuerySnapshot& snapshot) {
  std::vector<Reminder> read;
  read.reserve(snapshot.docs.size());
  for (const DocumentSnapshot& document : snapshot.docs) {
    try {
      ReminderJson data = document.data;
      data["id"] = document.id;
      read.push_back(Reminder::fromJson(data));
    } catch (const std::exception& error) {
      logWarning("Skipping unparseable reminder",
                 {.data = ReminderJson{{"id", document.id}, {"error", error.what()}}});
    }
  }
  sortByFireTime(read);
  m_nextSnapshot = std::move(read);
  if (!m_handlingSnapshots) startDetached(handleSnapshots());
}

QCoro::Task<> RemindersService::handleSnapshots() {
  QPointer<RemindersService> self(this);
  // Set before the first await, so a snapshot that arrives during one only fills `m_nextSnapshot`
  // and starts no second loop.
  m_handlingSnapshots = true;
  while (self && m_nextSnapshot) {
    std::vector<Reminder> list = std::move(*m_nextSnapshot);
    // Moving out of an optional leaves it engaged; without the reset the loop would go round again
    // with a moved-from list.
    m_nextSnapshot.reset();
    // A snapshot that only echoes a change already published here ends at this point, with no
    // signal, cache write or reconciling.
    if (list == *m_reminders) continue;
    publish(list);
    try {
      // One replacement: a crash between a clear and the additions would leave no cache.
      JsonStorageContainer<Reminder>* container = co_await cache();
      co_await container->replaceAll(std::move(list));
    } catch (const std::exception& error) {
      VellLogger::error<RemindersService>(
          "Failed to cache reminders",
          {.error = LogError(error), .stackTrace = StackTrace::current()});
    }
    if (!self) co_return;
    try {
      co_await reconcile();
    } catch (const std::exception& error) {
      VellLogger::error<RemindersService>(
          "Failed to reconcile reminders with local notifications",
          {.error = LogError(error), .stackTrace = StackTrace::current()});
    }
  }
  if (self) m_handlingSnapshots = false;
}

// ---- local notifications ---------------------------------------------------------------------

bool RemindersService::belongsHere(const Reminder& reminder) const {
  if (reminder.cloudEnabled) return true;
  // "This device only": the device whose token the creation recorded.
  return m_deviceToken && !reminder.scheduledLocallyBy.empty() &&
         reminder.scheduledLocallyBy.front() == *m_deviceToken;
}

// Not the opposite of `belongsHere`: for a device-only reminder of unknown owner both are false,
// and `reconcile` then neither schedules it nor withdraws its notification.
bool RemindersService::belongsElsewhere(const Reminder& reminder) const {
  // Unknown while this device's token is not read, or when the creator had none.
  return !reminder.cloudEnabled && m_deviceToken && !reminder.scheduledLocallyBy.empty() &&
         reminder.scheduledLocallyBy.front() != *m_deviceToken;
}

// True means the notification was scheduled, even when recording this device in the cloud then
// fails. A moment equal to now counts as past, matching the scheduler, which would do nothing and
// raise no error.
QCoro::Task<bool> RemindersService::scheduleLocally(Reminder reminder) {
  if (reminder.fireAtMs <= now()) co_return false;
  QPointer<RemindersService> self(this);
  try {
    co_await m_scheduler.schedule(reminder);
  } catch (const std::exception& error) {
    VellLogger::error<RemindersService>("Failed to schedule reminder locally",
                                        {.error = LogError(error),
                                         .stackTrace = StackTrace::current(),
                                         .data = ReminderJson{{"id", reminder.id}}});
    co_return false;
  }
  if (!self || !m_deviceToken || reminder.isScheduledLocallyBy(*m_deviceToken)) co_return true;
  const std::string token = *m_deviceToken;
  DocumentStore* documents = m_deps.documents;
  if (!documents) co_return true;
  try {
    std::vector<FieldUpdate> attribution{
        FieldUpdate::arrayUnion({"scheduledLocallyBy"}, ReminderJson::array({token}))};
    co_await documents->update(kCollection, reminder.id, std::move(attribution));
  } catch (const std::exception& error) {
    VellLogger::warning<RemindersService>(
        "Could not record local schedule attribution",
        {.data = ReminderJson{{"id", reminder.id}, {"error", error.what()}}});
  }
  co_return true;
}

QCoro::Task<> RemindersService::reconcile() {
  QPointer<RemindersService> self(this);
  // When the scheduler cannot read them this is empty, so the reminders within the cap that belong
  // here count as missing and are scheduled again, and nothing is withdrawn.
  const std::set<std::string> pendingIds = co_await m_scheduler.pendingReminderIds();
  const std::vector<Reminder> pendingPayloads = co_await m_scheduler.pendingReminders();
  if (!self) co_return;
  std::map<std::string, Reminder> pending;
  for (const Reminder& reminder : pendingPayloads) pending.emplace(reminder.id, reminder);

  // Holds the list alive: `upcoming` points into it, and a `publish` during an await below could
  // otherwise free it.
  const ReminderList list = m_reminders;
  const std::int64_t nowMs = now();
  std::vector<const Reminder*> upcoming;
  std::set<std::string> kept;
  for (const Reminder& reminder : *list) {
    if (!reminder.isUpcoming(nowMs) || belongsElsewhere(reminder)) continue;
    // More is kept than gets scheduled: reminders beyond the cap and those of unknown owner retain
    // a notification they already have.
    kept.insert(reminder.id);
    if (belongsHere(reminder)) upcoming.push_back(&reminder);
  }
  const std::size_t soonest = std::min<std::size_t>(upcoming.size(), kMaxScheduled);
  for (std::size_t i = 0; i < soonest; ++i) {
    const Reminder& reminder = *upcoming[i];
    const auto shown = pending.find(reminder.id);
    const bool missing = !pendingIds.contains(reminder.id);
    // A pending notification without a readable embedded reminder is not stale, as there is
    // nothing to compare. One pending for 400,000 ms whose listed reminder now fires at 700,000 is
    // stale and is scheduled again, which replaces it.
    const bool stale = shown != pending.end() && !showsTheSame(shown->second, reminder);
    if (!missing && !stale) continue;
    co_await scheduleLocally(reminder);
    if (!self) co_return;
  }
  for (const std::string& id : pendingIds) {
    if (kept.contains(id)) continue;
    std::string withdrawn = id;
    co_await m_scheduler.cancel(std::move(withdrawn));
    if (!self) co_return;
  }
}

void RemindersService::reconcileInBackground() {
  startDetached([](QPointer<RemindersService> self) -> QCoro::Task<> {
    try {
      if (self) co_await self->reconcile();
    } catch (const std::exception& error) {
      VellLogger::error<RemindersService>(
          "Failed to reconcile reminders with local notifications",
          {.error = LogError(error), .stackTrace = StackTrace::current()});
    }
  }(QPointer<RemindersService>(this)));
}

// ---- taps ------------------------------------------------------------------------------------

QCoro::Task<> RemindersService::checkLaunchTap() {
  QPointer<RemindersService> self(this);
  std::optional<Reminder> launched = co_await m_scheduler.takeLaunchReminder();
  if (self && launched) queueTap(std::move(*launched));
}

void RemindersService::queueTap(Reminder reminder) {
  m_pendingTap = std::move(reminder);
  presentPendingTap();
}

// Without a presenter or a visible view the tap stays queued, so this must be called again once a
// view is shown. A later tap replaces one still waiting.
void RemindersService::presentPendingTap() {
  if (!m_pendingTap || !m_deps.presentDetails) return;
  QWidget* view = m_deps.currentView();
  if (!view || !view->isVisible()) return;
  const Reminder reminder = std::move(*m_pendingTap);
  // Emptied before presenting, so that a call back into this method during `presentDetails` does
  // not find the same tap again.
  m_pendingTap.reset();
  m_deps.presentDetails(view, reminder);
}

// ---- rolling forward, settings, the end ------------------------------------------------------

ZonedMoment RemindersService::nextOccurrence(const ZonedMoment& target) {
  return nextOccurrence(target, QDateTime::currentMSecsSinceEpoch());
}

ZonedMoment RemindersService::nextOccurrence(const ZonedMoment& target, std::int64_t nowMs) {
  if (target.instantMs > nowMs) return target;
  const ZonePtr zone = target.zone ? target.zone : ZoneDatabase::utc();
  // The same wall time on the next calendar day, not 24 hours later.
  const CivilTime today = zone->fieldsAt(target.instantMs);
  // Civil milliseconds carry no zone offset, so adding 86,400,000 gives the same wall time one
  // date later; `instantOf` then applies that day's offset. If clocks go forward an hour
  // overnight, 08:00 becomes 08:00 only 23 hours later.
  const CivilTime tomorrow = CivilTime::fromLocalMs(today.toLocalMs() + kDayMs);
  return {zone->instantOf(tomorrow), target.zone};
}

// The wrapper takes a mutable box, hence the cast, though only a read follows; true is the default
// passed for a missing setting.
bool RemindersService::cloudNotificationsEnabled(const Box& settings) {
  return SettingsBox(const_cast<Box&>(settings)).get(SettingsBox::kCloudNotifications, true);
}

QCoro::Task<> RemindersService::clearAll() {
  QPointer<RemindersService> self(this);
  // The listener is stopped first: a snapshot arriving during the awaits below could otherwise
  // refill the list and reschedule what is being withdrawn. Cloud documents and the cache are not
  // touched here.
  cancelSubscriptions();
  stopListening();
  const ReminderList list = m_reminders;
  for (const Reminder& reminder : *list) {
    std::string id = reminder.id;
    co_await m_scheduler.cancel(std::move(id));
    if (!self) co_return;
  }
  publish({});
}

// Also runs from the destructor, so its steps must bear repetition after an earlier call. The
// lifecycle connection is cut separately because it was made with `connect`, not `listenTo`. The
// server client is created lazily and may be absent.
void RemindersService::onDispose() {
  cancelSubscriptions();
  stopListening();
  disconnect(m_lifecycle);
  m_lifecycle = {};
  if (m_server) m_server->dispose();
}

}  // namespace meridale
