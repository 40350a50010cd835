// The writes of RemindersService: create, edit and cancel change the list, the cache and the
// local notifications first, then write to the cloud and tell the other devices.
#include "app/services/reminders/reminders_service.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>

#include "app/services/demo_mode/demo_mode.h"
#include "packages/core/generate_id.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/text_helpers.h"
#include "packages/vell_storage/json_storage_container.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

using ReminderJson = nlohmann::ordered_json;

std::string isoUtc(std::int64_t ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
      .toString(Qt::ISODateWithMs)
      .toStdString();
}

// A blank note becomes none, which an edit writes to the cloud as null; any other note is kept as
// typed, surrounding spaces included.
std::optional<std::string> noteOf(const std::string& note) {
  if (isBlank(QString::fromStdString(note))) return std::nullopt;
  return note;
}

ReminderJson nullable(const std::optional<std::string>& value) {
  return value ? ReminderJson(*value) : ReminderJson(nullptr);
}

// Cloud writes are not awaited by their callers: a refusal is logged, never reverted.
QCoro::Task<> writeInBackground(DocumentStore* documents, std::string id,
                                std::optional<ReminderJson> whole, std::vector<FieldUpdate> updates,
                                const char* failure) {
  try {
    // With `whole` the entire document is written, as creation does; edits and cancellations pass
    // none and touch only the fields in `updates`. `failure` is held as a bare pointer across the
    // await, so pass a string literal.
    if (whole) {
      co_await documents->set(RemindersService::kCollection, id, std::move(*whole));
    } else {
      co_await documents->update(RemindersService::kCollection, id, std::move(updates));
    }
  } catch (const std::exception& error) {
    VellLogger::error<RemindersService>(
        failure, {.error = LogError(error), .data = ReminderJson{{"id", id}}});
  }
}

}  // namespace

// Fills a reminder without publishing or storing it. The fire moment is the target minus the lead:
// a target of 1,000,000 ms with a lead of 10 minutes fires at 1,000,000 - 600,000 = 400,000 ms.
// Without a lead it fires at the target itself, and `leadMinutes` stays empty rather than 0.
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
  // This device's token goes in first, before anything is scheduled: `belongsHere` and
  // `belongsElsewhere` take the front entry as the creator of a device-only reminder. Without a
  // token the list stays empty and neither can tell the owner.
  if (token) reminder.scheduledLocallyBy = {*token};
  reminder.createdAtMs = now();
  return reminder;
}

// Publishes the reminder and starts the cache write before scheduling, so the list shows it even
// if scheduling fails. In that case the reminder is still returned, with `scheduledHere` false;
// none means it was refused or the service went away during the token read.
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
  // The service can be destroyed while the coroutine is suspended; the QPointer is null then, and
  // no member may be touched.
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

// Applies the request to `editing`, whose id and unrequested fields are kept. If the service goes
// away during an await, the result is none and the later steps do not run.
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
  // The clear flags are true exactly when the request has no note or no lead, so an emptied field
  // is passed on as a removal, not merely as a value left out.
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
  // Withdraws the old notification before deciding on a new one: if the edit moved the moment into
  // the past, or the reminder belongs to another device, nothing below would replace it and it
  // could still fire at the old time.
  co_await m_scheduler.cancel(std::move(oldId));
  if (!self) co_return std::nullopt;
  bool scheduledHere = false;
  if (belongsHere(copy)) {
    scheduledHere = co_await scheduleLocally(copy);
    if (!self) co_return std::nullopt;
  }

  // `scheduledLocallyBy` is not among the fields: `scheduleLocally` may just have added this
  // device's token in the cloud, and `copy` does not know of it.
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

// An id that is not listed still goes through the cache, notification and cloud steps, but no
// other device is told, as the devices are known only from the listed reminder.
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
  // The service and id are parameters, not captures: a coroutine copies its parameters into its
  // frame, while the temporary lambda and its captures are gone once this statement ends.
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
  // The document stays, with its status set to cancelled; only this device's token is taken out of
  // the array, leaving the entries of the others.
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

// Created at first use and shared, so a detached request holds the client even if the service goes
// away meanwhile. Without an identity token source, one that answers none is used.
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

// Posts a cancellation to the server only when a device other than this one scheduled the
// reminder. With devices {A, B} and own token A, B differs, so the request goes out with A
// excluded; with {A} alone nothing is sent. If the own token is unknown, any entry counts as
// another device. A failed request is logged as a warning and not repeated.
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

}  // namespace meridale
