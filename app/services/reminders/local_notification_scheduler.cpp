/*
 * Turns reminders into local notifications and back. Each reminder id is hashed to a fixed
 * notification number, so scheduling, showing and cancelling reach the same notification without a
 * lookup table. The payload carries the id and the whole reminder, from which pending lists, taps
 * and launches are later rebuilt. The operations that use the facility run init() first, so
 * callers need no set order. Some reads and cancellations come in two forms, one that logs a
 * failure and goes on and one that passes it to the caller.
 */
#include "app/services/reminders/local_notification_scheduler.h"

#include <QDateTime>
#include <cstdint>

#include "app/services/notifications/notification_prompts.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

using ordered_json = nlohmann::ordered_json;

// Parses without exceptions: an absent, empty or malformed payload gives no value and no log
// entry, since notifications of other kinds may carry anything.
std::optional<ordered_json> parsedPayload(const std::optional<std::string>& payload) {
  if (!payload || payload->empty()) return std::nullopt;
  ordered_json json = ordered_json::parse(*payload, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

}  // namespace

LocalNotificationScheduler::LocalNotificationScheduler()
    : LocalNotificationScheduler(LocalNotifications::forThisThread()) {}

LocalNotificationScheduler::LocalNotificationScheduler(LocalNotifications& facility,
                                                       std::function<qint64()> nowMs,
                                                       std::shared_ptr<NotificationPrompts> prompts)
    : m_facility(facility), m_nowMs(std::move(nowMs)), m_prompts(std::move(prompts)) {
  if (!m_nowMs) m_nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

QCoro::Task<> LocalNotificationScheduler::init() {
  if (m_initialised) co_return;
  // The facility may keep the callback longer than this object lives; the guarded pointer turns a
  // late tap into nothing.
  QPointer<LocalNotificationScheduler> self(this);
  LocalNotifications::TapCallback onTap = [self](const NotificationResponse& response) {
    if (self) self->onTap(response);
  };
  co_await m_facility.initialize(std::move(onTap));
  // The object may be gone after the wait. The flag is set only on success, so a failed start is
  // tried again by the next call.
  if (self) m_initialised = true;
}

// Takes the reminder by value because it must survive the suspensions. A time at or before now is
// skipped: at now = 1000, 1000 returns and 1001 is scheduled. That return comes before the cancel,
// so a notification already there is left alone.
QCoro::Task<> LocalNotificationScheduler::schedule(Reminder reminder) {
  co_await init();
  // The zone database's local zone is UTC: only the instant matters.
  if (reminder.fireAtMs <= m_nowMs()) co_return;
  std::string reminderId = reminder.id;
  // A failed removal is only logged by cancel(), so the new time is still scheduled.
  co_await cancel(std::move(reminderId));
  NotificationContent content{
      .title = QString::fromStdString(reminder.title),
      .body = reminder.note ? std::optional<QString>(QString::fromStdString(*reminder.note))
                            : std::nullopt,
      .payload = QString::fromStdString(encodePayload(reminder))};
  const int id = notificationIdFor(reminder.id);
  co_await m_facility.scheduleAt(id, reminder.fireAtMs, std::move(content));
}

QCoro::Task<> LocalNotificationScheduler::showNow(ShowNow request) {
  co_await init();
  // Without a reminder the payload holds just the id. The notification can still be found and
  // cancelled by it, but a tap has no reminder to open.
  const std::string payload = request.reminder
                                  ? encodePayload(*request.reminder)
                                  : ordered_json{{"reminderId", request.reminderId}}.dump();
  NotificationContent content{
      .title = request.title, .body = request.body, .payload = QString::fromStdString(payload)};
  // A push held while the app was closed comes late like a local one: marked alike.
  if (request.reminder)
    content = m_facility.asShownAt(std::move(content), request.reminder->fireAtMs, m_nowMs());
  const int id = notificationIdFor(request.reminderId);
  co_await m_facility.show(id, std::move(content));
}

// Logs a failed removal and carries on. init() stands outside the try, so its failure still
// reaches the caller.
QCoro::Task<> LocalNotificationScheduler::cancel(std::string reminderId) {
  co_await init();
  try {
    co_await withdraw(reminderId);
  } catch (const std::exception& error) {
    VellLogger::warning(
        "Failed to cancel local notification",
        {.data = ordered_json{{"reminderId", reminderId}, {"error", error.what()}}});
  }
}

// Lets a failure through, for callers that must know whether the notification is really gone.
QCoro::Task<> LocalNotificationScheduler::withdraw(std::string reminderId) {
  co_await init();
  co_await m_facility.cancel(notificationIdFor(reminderId));
}

// On failure it answers with an empty set, so a caller cannot tell "none" from "unknown";
// readPendingReminderIds() throws instead.
QCoro::Task<std::set<std::string>> LocalNotificationScheduler::pendingReminderIds() {
  co_await init();
  std::set<std::string> ids;
  try {
    ids = co_await readPendingReminderIds();
  } catch (const std::exception& error) {
    VellLogger::warning("Failed to read pending notifications; treating as none scheduled",
                        {.data = ordered_json{{"error", error.what()}}});
    ids.clear();
  }
  co_return ids;
}

QCoro::Task<std::set<std::string>> LocalNotificationScheduler::readPendingReminderIds() {
  co_await init();
  std::set<std::string> ids;
  const std::vector<PendingNotificationRequest> pending = co_await m_facility.pendingRequests();
  for (const PendingNotificationRequest& request : pending) {
    std::optional<std::string> payload;
    if (request.payload) payload = request.payload->toStdString();
    // Notifications without a text reminderId belong to something else and are passed over.
    if (auto id = reminderIdOfPayload(payload)) ids.insert(std::move(*id));
  }
  co_return ids;
}

QCoro::Task<std::vector<Reminder>> LocalNotificationScheduler::pendingReminders() {
  co_await init();
  std::vector<Reminder> reminders;
  try {
    const std::vector<PendingNotificationRequest> pending = co_await m_facility.pendingRequests();
    for (const PendingNotificationRequest& request : pending) {
      std::optional<std::string> payload;
      if (request.payload) payload = request.payload->toStdString();
      // Checked first because decodePayload() logs a warning for text that is not JSON, and a
      // foreign notification should not cause one.
      if (!reminderIdOfPayload(payload)) continue;
      if (auto reminder = decodePayload(payload)) reminders.push_back(std::move(*reminder));
    }
  } catch (const std::exception& error) {
    VellLogger::warning("Failed to read pending notifications; treating as none scheduled",
                        {.data = ordered_json{{"error", error.what()}}});
    // A failure part way through gives no reminders instead of an incomplete list.
    reminders.clear();
  }
  co_return reminders;
}

QCoro::Task<std::optional<Reminder>> LocalNotificationScheduler::takeLaunchReminder() {
  co_await init();
  try {
    const std::optional<NotificationLaunchDetails> details = co_await m_facility.launchDetails();
    // A reminder comes back only if a notification started the app and its response is known.
    if (!details || !details->didLaunchApp || !details->response) co_return std::nullopt;
    if (!details->response->payload) co_return std::nullopt;
    co_return decodePayload(details->response->payload->toStdString());
  } catch (const std::exception& error) {
    VellLogger::warning("Could not read notification launch details",
                        {.data = ordered_json{{"error", error.what()}}});
  }
  co_return std::nullopt;
}

QCoro::Task<bool> LocalNotificationScheduler::hasPermission() {
  co_await init();
  const std::optional<bool> enabled = co_await m_facility.areEnabled();
  // An unknown state counts as not allowed, so ensurePermission() goes on to ask.
  co_return enabled.value_or(false);
}

// The page can be destroyed or hidden during any wait, so ensurePermission() asks this again
// before each prompt.
bool LocalNotificationScheduler::isShown(const QPointer<QWidget>& context) {
  return context && context->isVisible();
}

QCoro::Task<bool> LocalNotificationScheduler::ensurePermission(QWidget* page) {
  QPointer<QWidget> context(page);
  // A sign-out may dispose the scheduler while a sheet is open: nothing below uses it.
  const std::shared_ptr<NotificationPrompts> prompts = m_prompts;
  // Prompts and facility are taken into locals because the members cannot be reached once the
  // scheduler is gone; hasPermission() is the last call made through it.
  LocalNotifications& facility = m_facility;
  const bool allowed = co_await hasPermission();
  if (allowed) co_return true;
  if (!prompts) {
    VellLogger::warning("Notifications are not allowed and nothing can ask for them.");
    co_return false;
  }
  if (!isShown(context)) co_return false;
  const std::optional<bool> explained = co_await prompts->explain(context);
  // Only a clear yes goes on to the system request; a no or a missing answer ends here.
  if (explained != true || !isShown(context)) co_return false;
  const bool granted = co_await facility.requestPermission();
  if (granted) {
    // Reminders need the app running: offer, once, to start it at login.
    if (isShown(context)) co_await prompts->offerStartAtLogin(context);
    co_return true;
  }
  // Runs detached, so the caller gets its refusal without waiting for this prompt to close.
  if (isShown(context)) startDetached(prompts->showBlocked(context, facility));
  co_return false;
}

// One-at-a-time hash over the UTF-16 units, wrapping at 32 bits, cut to 30 bits and never 0, so
// ids lie between 1 and 1,073,741,823. For "a" the hash is 0xCA2E9442, and the mask leaves
// 0x0A2E9442, or 170824770. Changing any step would strand notifications already pending under
// their old numbers.
int LocalNotificationScheduler::notificationIdFor(const std::string& reminderId) {
  std::uint32_t h = 0;
  for (const QChar unit : QString::fromStdString(reminderId)) {
    h += unit.unicode();
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  h &= 0x3FFFFFFFu;
  if (h == 0) h = 1;
  return int(h & 0x7FFFFFFFu);
}

std::string LocalNotificationScheduler::encodePayload(const Reminder& reminder) {
  return ordered_json{{"reminderId", reminder.id}, {"reminder", reminder.toJson()}}.dump();
}

// A payload that is no object or holds no reminder object gives nothing silently; broken JSON or a
// reminder that cannot be read is logged as well. No exception leaves it, so a tap or a list can
// go on.
std::optional<Reminder> LocalNotificationScheduler::decodePayload(
    const std::optional<std::string>& payload) {
  if (!payload || payload->empty()) return std::nullopt;
  try {
    const ordered_json json = ordered_json::parse(*payload);
    if (!json.is_object()) return std::nullopt;
    const auto reminder = json.find("reminder");
    if (reminder == json.end() || !reminder->is_object()) return std::nullopt;
    return Reminder::fromJson(*reminder);
  } catch (const std::exception& error) {
    VellLogger::warning("Could not decode reminder notification payload",
                        {.data = ordered_json{{"error", error.what()}}});
  }
  return std::nullopt;
}

// Needs only the id, so it also recognises payloads whose reminder is absent or unusable.
std::optional<std::string> LocalNotificationScheduler::reminderIdOfPayload(
    const std::optional<std::string>& payload) {
  const std::optional<ordered_json> json = parsedPayload(payload);
  if (!json || !json->is_object()) return std::nullopt;
  const auto id = json->find("reminderId");
  if (id == json->end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

void LocalNotificationScheduler::onTap(const NotificationResponse& response) {
  std::optional<std::string> payload;
  if (response.payload) payload = response.payload->toStdString();
  std::optional<Reminder> reminder = decodePayload(payload);
  if (!reminder) {
    VellLogger::warning("Tapped notification carried no usable reminder payload",
                        {.data = ordered_json{{"id", response.id}}});
    return;
  }
  // Queued, so receivers run from the event loop after the facility's callback has returned. If
  // the scheduler is destroyed before then, the call is dropped with it.
  QMetaObject::invokeMethod(
      this, [this, tapped = std::move(*reminder)] { emit taps(tapped); }, Qt::QueuedConnection);
}

}  // namespace meridale
