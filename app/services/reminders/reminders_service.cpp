#include "app/services/reminders/reminders_service.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QTimeZone>
#include <algorithm>
#include <map>
#include <set>

#include "app/l10n/app_date_format.h"
#include "app/routing/navigator_key.h"
#include "app/routing/router_view.h"
#include "app/services/demo_mode/demo_mode.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/reminders/reminder_details_bottom_sheet.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "packages/core/generate_id.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/text_helpers.h"
#include "packages/vell_storage/json_storage_container.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/zones/zone_database.h"
#include "platform/auth/auth_service.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

using ReminderJson = nlohmann::ordered_json;

constexpr const char* kCollection = "reminders";
constexpr std::int64_t kDayMs = 86'400'000;

std::string isoUtc(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
      .toString(Qt::ISODateWithMs)
      .toStdString();
}

void sortByFireTime(std::vector<Reminder>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Reminder& a, const Reminder& b) { return a.fireAtMs < b.fireAtMs; });
}

std::optional<std::string> noteOf(const std::string& note) {
  if (isBlank(QString::fromStdString(note))) return std::nullopt;
  return note;
}

// What a notification shows; a pending one that differs was edited elsewhere.
bool showsTheSame(const Reminder& pending, const Reminder& listed) {
  return pending.fireAtMs == listed.fireAtMs && pending.title == listed.title &&
         pending.note == listed.note;
}

ReminderJson nullable(const std::optional<std::string>& value) {
  return value ? ReminderJson(*value) : ReminderJson(nullptr);
}

// Cloud writes are not awaited by their callers: a refusal is logged, never reverted.
QCoro::Task<> writeInBackground(DocumentStore* documents, std::string id,
                                std::optional<ReminderJson> whole, std::vector<FieldUpdate> updates,
                                const char* failure) {
  try {
    if (whole) {
      co_await documents->set(kCollection, id, std::move(*whole));
    } else {
      co_await documents->update(kCollection, id, std::move(updates));
    }
  } catch (const std::exception& error) {
    VellLogger::error<RemindersService>(
        failure, {.error = LogError(error), .data = ReminderJson{{"id", id}}});
  }
}

}  // namespace

RemindersService::RemindersService(Dependencies dependencies)
    : m_deps(std::move(dependencies)),
      m_scheduler(
          m_deps.notifications ? *m_deps.notifications : LocalNotifications::forThisThread(),
          [this] { return now(); }),
      m_reminders(std::make_shared<const std::vector<Reminder>>()) {
  if (!m_deps.currentView) {
    m_deps.currentView = []() -> QWidget* { return navigatorKey().currentView(); };
  }
  if (!m_deps.presentDetails) {
    Box* settings = m_deps.settings;
    m_deps.presentDetails = [settings](QWidget* view, const Reminder& reminder) {
      const AppDateFormat format = settings ? AppDateFormat::of(view, SettingsBox(*settings))
                                            : AppDateFormat("en", false, NumberingSystem::latin);
      startDetached(ReminderDetailsBottomSheet::show(view, reminder, {deviceZone(), format}));
    };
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

  if (qGuiApp) {
    m_lifecycle = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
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
  m_nextSnapshot.reset();
}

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
  m_handlingSnapshots = true;
  while (self && m_nextSnapshot) {
    std::vector<Reminder> list = std::move(*m_nextSnapshot);
    m_nextSnapshot.reset();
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

bool RemindersService::belongsElsewhere(const Reminder& reminder) const {
  // Unknown while this device's token is not read, or when the creator had none.
  return !reminder.cloudEnabled && m_deviceToken && !reminder.scheduledLocallyBy.empty() &&
         reminder.scheduledLocallyBy.front() != *m_deviceToken;
}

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
  const std::set<std::string> pendingIds = co_await m_scheduler.pendingReminderIds();
  const std::vector<Reminder> pendingPayloads = co_await m_scheduler.pendingReminders();
  if (!self) co_return;
  std::map<std::string, Reminder> pending;
  for (const Reminder& reminder : pendingPayloads) pending.emplace(reminder.id, reminder);

  const ReminderList list = m_reminders;
  const std::int64_t nowMs = now();
  std::vector<const Reminder*> upcoming;
  std::set<std::string> kept;
  for (const Reminder& reminder : *list) {
    if (!reminder.isUpcoming(nowMs) || belongsElsewhere(reminder)) continue;
    kept.insert(reminder.id);
    if (belongsHere(reminder)) upcoming.push_back(&reminder);
  }
  const std::size_t soonest = std::min<std::size_t>(upcoming.size(), kMaxScheduled);
  for (std::size_t i = 0; i < soonest; ++i) {
    const Reminder& reminder = *upcoming[i];
    const auto shown = pending.find(reminder.id);
    const bool missing = !pendingIds.contains(reminder.id);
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

// ---- create, edit, cancel --------------------------------------------------------------------

Reminder RemindersService::buildReminder(const ReminderRequest& request, std::string id,
                                         std::string uid, std::optional<std::string> entityId,
                                         const std::optional<std::string>& token) const {
  const std::optional<std::int64_t> lead = meridale::minutes(request.leadTime);
  Reminder reminder;
  reminder.id = std::move(id);
  reminder.userId = std::move(uid);
  reminder.entityId = std::move(entityId);
  reminder.title = request.title;
  reminder.note = noteOf(request.note);
  reminder.targetAtMs = request.target.instantMs;
  reminder.leadMinutes = lead;
  reminder.fireAtMs = request.target.instantMs - lead.value_or(0) * 60'000;
  reminder.displayTimeZone = request.displayTimeZone;
  reminder.cloudEnabled = request.cloudEnabled;
  if (token) reminder.scheduledLocallyBy = {*token};
  reminder.createdAtMs = now();
  return reminder;
}

QCoro::Task<std::optional<SavedReminder>> RemindersService::createReminder(
    ReminderRequest request, std::optional<std::string> entityId) {
  const std::optional<std::string> uid = currentUid();
  if (!uid) {
    logWarning("Cannot create a reminder while signed out.");
    co_return std::nullopt;
  }
  if (entityId && DemoMode::instance().ownsEntity(*entityId)) {
    logWarning("Demo mode is on; ignoring a reminder for demo entity " + *entityId + ".");
    co_return std::nullopt;
  }
  QPointer<RemindersService> self(this);
  const std::optional<std::string> token = co_await deviceToken();
  if (!self) co_return std::nullopt;
  const Reminder reminder = buildReminder(request, generateId(), *uid, std::move(entityId), token);

  std::vector<Reminder> list = *m_reminders;
  list.push_back(reminder);
  publish(std::move(list));
  startCacheAdd(reminder);

  bool scheduledHere = false;
  if (reminder.fireAtMs > now()) {
    try {
      co_await m_scheduler.schedule(reminder);
      scheduledHere = true;
    } catch (const std::exception& error) {
      VellLogger::error<RemindersService>(
          "Failed to schedule new reminder locally",
          {.error = LogError(error), .stackTrace = StackTrace::current()});
    }
  }
  startDetached(writeInBackground(m_deps.documents, reminder.id, reminder.toJson(), {},
                                  "Failed to persist reminder"));
  VellLogger::info<RemindersService>(
      "Reminder created",
      {.data = ReminderJson{{"id", reminder.id}, {"fireAt", isoUtc(reminder.fireAtMs)}}});
  co_return SavedReminder{reminder, scheduledHere};
}

QCoro::Task<std::optional<SavedReminder>> RemindersService::updateReminder(
    Reminder editing, ReminderRequest request) {
  if (!currentUid()) {
    logWarning("Cannot update a reminder while signed out.");
    co_return std::nullopt;
  }
  QPointer<RemindersService> self(this);
  const std::optional<std::string> token = co_await deviceToken();
  if (!self) co_return std::nullopt;
  const std::optional<std::int64_t> lead = meridale::minutes(request.leadTime);
  const std::optional<std::string> note = noteOf(request.note);
  const Reminder copy =
      editing.copyWith({.title = request.title,
                        .targetAtMs = request.target.instantMs,
                        .fireAtMs = request.target.instantMs - lead.value_or(0) * 60'000,
                        .displayTimeZone = request.displayTimeZone,
                        .cloudEnabled = request.cloudEnabled,
                        .note = note,
                        .leadMinutes = lead,
                        .clearNote = !note,
                        .clearLeadMinutes = !lead});

  std::vector<Reminder> list = *m_reminders;
  for (Reminder& listed : list)
    if (listed.id == copy.id) listed = copy;
  publish(std::move(list));
  startCacheAdd(copy);

  std::string oldId = copy.id;
  co_await m_scheduler.cancel(std::move(oldId));
  if (!self) co_return std::nullopt;
  bool scheduledHere = false;
  if (belongsHere(copy)) {
    scheduledHere = co_await scheduleLocally(copy);
    if (!self) co_return std::nullopt;
  }

  startDetached(writeInBackground(
      m_deps.documents, copy.id, std::nullopt,
      {FieldUpdate::set({"title"}, copy.title), FieldUpdate::set({"note"}, nullable(copy.note)),
       FieldUpdate::set({"targetAtMs"}, copy.targetAtMs),
       FieldUpdate::set({"leadMinutes"},
                        copy.leadMinutes ? ReminderJson(*copy.leadMinutes) : ReminderJson()),
       FieldUpdate::set({"fireAtMs"}, copy.fireAtMs),
       FieldUpdate::set({"displayTimeZone"}, copy.displayTimeZone),
       FieldUpdate::set({"cloudEnabled"}, copy.cloudEnabled)},
      "Failed to persist reminder edit"));
  fanOutCancellation(editing, copy.id, token);
  VellLogger::info<RemindersService>(
      "Reminder updated",
      {.data = ReminderJson{{"id", copy.id}, {"fireAt", isoUtc(copy.fireAtMs)}}});
  co_return SavedReminder{copy, scheduledHere};
}

QCoro::Task<> RemindersService::cancelReminder(std::string id) {
  if (!currentUid()) {
    logWarning("Cannot cancel a reminder while signed out.");
    co_return;
  }
  QPointer<RemindersService> self(this);
  std::optional<Reminder> found;
  std::vector<Reminder> list;
  for (const Reminder& reminder : *m_reminders) {
    if (reminder.id == id) {
      if (!found) found = reminder;
    } else {
      list.push_back(reminder);
    }
  }
  publish(std::move(list));
  startDetached([](QPointer<RemindersService> service, std::string id) -> QCoro::Task<> {
    if (!service) co_return;
    try {
      JsonStorageContainer<Reminder>* container = co_await service->cache();
      co_await container->remove(QString::fromStdString(id));
    } catch (const std::exception&) {
      // The cache catches up with the next snapshot.
    }
  }(self, id));

  std::string withdrawn = id;
  co_await m_scheduler.cancel(std::move(withdrawn));
  if (!self) co_return;
  const std::optional<std::string> token = co_await deviceToken();
  if (!self) co_return;
  std::vector<FieldUpdate> updates{FieldUpdate::set({"status"}, toName(ReminderStatus::cancelled))};
  if (token)
    updates.push_back(
        FieldUpdate::arrayRemove({"scheduledLocallyBy"}, ReminderJson::array({*token})));
  startDetached(writeInBackground(m_deps.documents, id, std::nullopt, std::move(updates),
                                  "Failed to cancel reminder"));
  fanOutCancellation(found, id, token);
}

void RemindersService::startCacheAdd(const Reminder& reminder) {
  startDetached([](QPointer<RemindersService> self, Reminder added) -> QCoro::Task<> {
    if (!self) co_return;
    try {
      JsonStorageContainer<Reminder>* container = co_await self->cache();
      co_await container->add(std::move(added));
    } catch (const std::exception&) {
      // The cache catches up with the next snapshot.
    }
  }(QPointer<RemindersService>(this), reminder));
}

std::shared_ptr<ServerApiClient> RemindersService::serverClient() {
  if (!m_server) {
    ServerApiClient::TokenSource source = m_deps.identityToken;
    if (!source) {
      source = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    }
    m_server = std::make_shared<ServerApiClient>(std::move(source), m_deps.server);
  }
  return m_server;
}

void RemindersService::fanOutCancellation(std::optional<Reminder> found, std::string id,
                                          std::optional<std::string> token) {
  if (!found) return;
  const auto& devices = found->scheduledLocallyBy;
  const bool othersScheduled = std::any_of(devices.begin(), devices.end(),
                                           [&](const auto& t) { return !token || t != *token; });
  if (!othersScheduled) return;
  ReminderJson body{{"reminderId", id}};
  if (token) body["excludeToken"] = *token;
  startDetached([](std::shared_ptr<ServerApiClient> client, std::string id,
                   ReminderJson body) -> QCoro::Task<> {
    try {
      const ReminderJson reply = co_await client->post("reminders/cancel", std::move(body));
      (void)reply;
    } catch (const std::exception& error) {
      VellLogger::warning<RemindersService>(
          "Could not fan out reminder cancellation",
          {.data = ReminderJson{{"id", id}, {"error", error.what()}}});
    }
  }(serverClient(), std::move(id), std::move(body)));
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

void RemindersService::presentPendingTap() {
  if (!m_pendingTap) return;
  QWidget* view = m_deps.currentView();
  if (!view || !view->isVisible()) return;
  const Reminder reminder = std::move(*m_pendingTap);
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
  const CivilTime tomorrow = CivilTime::fromLocalMs(today.toLocalMs() + kDayMs);
  return {zone->instantOf(tomorrow), target.zone};
}

bool RemindersService::cloudNotificationsEnabled(const Box& settings) {
  return SettingsBox(const_cast<Box&>(settings)).get(SettingsBox::kCloudNotifications, true);
}

QCoro::Task<> RemindersService::clearAll() {
  QPointer<RemindersService> self(this);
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

void RemindersService::onDispose() {
  cancelSubscriptions();
  stopListening();
  disconnect(m_lifecycle);
  m_lifecycle = {};
  if (m_server) m_server->dispose();
}

}  // namespace meridale
