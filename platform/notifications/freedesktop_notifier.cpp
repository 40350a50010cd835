/*
 * Shows local notifications over the D-Bus session bus, with pending requests, shown notifications
 * and the permission kept in a store file. Scheduling writes a request and wakes the resident
 * notifiers of that file; their `deliverDue` takes out what is due, hands it to `deliver` and arms
 * the timer for the next moment. The server's own id is stored beside ours, which lets later
 * replacements, withdrawals and clicks find the right notification. A process-wide registry,
 * guarded by a mutex, connects notifiers on different threads. Coroutines that touch members after
 * waiting for the bus first check a shared alive flag.
 */
#include "platform/notifications/freedesktop_notifier.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <mutex>

#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/notifications/notification_store.h"

namespace meridale {

namespace {

using namespace std::chrono_literals;

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
constexpr uchar kUrgencyNormal = 1;
// In the Notify call, -1 leaves the display time to the server.
constexpr int kServerDefaultExpiry = -1;
// Long sleeps are cut into days: a fallback Qt timer cannot count past 24 days.
constexpr auto kLongestSleep = std::chrono::milliseconds(24h);

// The notifiers of each store file, so a worker's change wakes the resident one.
std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}
// Access it only with registryMutex held. Several notifiers may share one path, hence a multimap.
std::multimap<QString, FreedesktopNotifier*>& registry() {
  static std::multimap<QString, FreedesktopNotifier*> notifiers;
  return notifiers;
}

// Arguments are taken by value so that they live in the coroutine's frame across the wait. A
// failed call comes back as an ErrorMessage and not as an exception, so callers have to check the
// reply's type.
QCoro::Task<QDBusMessage> callNotifications(QDBusConnection bus, QString method,
                                            QList<QVariant> arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                     kNotificationsInterface, method);
  call.setArguments(arguments);
  QDBusPendingCallWatcher watcher(bus.asyncCall(call));
  // A call that has already finished goes straight to its reply.
  if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  co_return watcher.reply();
}

}  // namespace

FreedesktopNotifier::FreedesktopNotifier() : FreedesktopNotifier(Options{}) {}

FreedesktopNotifier::FreedesktopNotifier(Options options) : m_options(std::move(options)) {
  m_databasePath = m_options.databasePath;
  if (m_databasePath.isEmpty()) {
    m_databasePath =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/notifications.sqlite";
  }
  // The gaps in the options are filled here, so the other methods use the bus, clock and timer
  // factory without checking them.
  if (!m_options.bus) m_options.bus = QDBusConnection::sessionBus();
  if (!m_options.nowMs) m_options.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (!m_options.makeTimer) m_options.makeTimer = [] { return makeRealTimeTimer(); };
  // Registered under the resolved path, so notifiers left on the default file find each other.
  const std::lock_guard lock(registryMutex());
  registry().emplace(m_databasePath, this);
}

FreedesktopNotifier::~FreedesktopNotifier() {
  *m_alive = false;
  // announceChange holds this same lock while it goes through the registry, so once the entry is
  // gone no other notifier can reach this one.
  const std::lock_guard lock(registryMutex());
  auto [first, last] = registry().equal_range(m_databasePath);
  for (auto it = first; it != last; ++it) {
    // The range covers every notifier of the file; erase only our own entry.
    if (it->second == this) {
      registry().erase(it);
      break;
    }
  }
}

NotificationStore& FreedesktopNotifier::store() {
  if (!m_store) m_store = std::make_unique<NotificationStore>(m_databasePath);
  return *m_store;
}

QCoro::Task<> FreedesktopNotifier::initialize(TapCallback onTap) {
  // Comes first: if creating the store throws, neither the callback nor the bus connections have
  // been touched.
  store();
  m_onTap = std::move(onTap);
  // A second call only replaces the callback, since connecting again would report each click
  // twice. The timer has to exist before `rearm`, because deliverDue uses it unchecked.
  if (m_options.resident && !m_listening) {
    m_listening = true;
    m_timer = m_options.makeTimer();
    m_options.bus->connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                           "ActionInvoked", this, SLOT(onActionInvoked(uint, QString)));
    m_options.bus->connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                           "NotificationClosed", this, SLOT(onNotificationClosed(uint, uint)));
    // Requests whose moment passed while the app was closed are shown now, once.
    rearm();
  }
  co_return;
}

QCoro::Task<> FreedesktopNotifier::scheduleAt(int id, qint64 atMs, NotificationContent content) {
  store().putRequest({.request = {.id = id,
                                  .title = content.title,
                                  .body = content.body,
                                  .payload = content.payload},
                      .fireAtMs = atMs});
  announceChange();
  co_return;
}

QCoro::Task<> FreedesktopNotifier::show(int id, NotificationContent content) {
  // A request still waiting under this id would otherwise fire later and replace what is shown
  // now.
  if (store().removeRequest(id)) announceChange();
  co_await deliver(id, std::move(content));
}

QCoro::Task<> FreedesktopNotifier::cancel(int id) {
  const bool hadRequest = store().removeRequest(id);
  const std::optional<NotificationStore::Shown> shown = store().shownById(id);
  // Forgotten before the server is asked, so the close signal that follows finds no entry to
  // remove.
  if (shown) store().removeShown(id);
  // Only requests affect the timer, so removing a shown notification wakes nobody.
  if (hadRequest) announceChange();
  if (!shown) co_return;
  auto alive = m_alive;
  QDBusConnection bus = *m_options.bus;
  QList<QVariant> arguments{QVariant::fromValue(shown->serverId)};
  QString method = QStringLiteral("CloseNotification");
  const QDBusMessage reply =
      co_await callNotifications(bus, std::move(method), std::move(arguments));
  if (*alive && reply.type() == QDBusMessage::ErrorMessage) {
    VellLogger::debug(
        "Notification server did not close a notification",
        {.data = nlohmann::ordered_json{{"error", reply.errorMessage().toStdString()}}});
  }
}

QCoro::Task<std::vector<PendingNotificationRequest>> FreedesktopNotifier::pendingRequests() {
  std::vector<PendingNotificationRequest> out;
  for (auto& request : store().requests()) out.push_back(std::move(request.request));
  co_return out;
}

QCoro::Task<std::optional<NotificationLaunchDetails>> FreedesktopNotifier::launchDetails() {
  // A click reaches the running process; the app is never started by one.
  co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> FreedesktopNotifier::areEnabled() {
  co_return permission() == NotificationPermission::allowed;
}

QCoro::Task<bool> FreedesktopNotifier::requestPermission() {
  // The desktop has no prompt: a notification server that answers is the yes, unless the user
  // turned notifications off in the app, which only the app's own settings undo.
  if (permission() == NotificationPermission::turnedOff) co_return false;
  // Copied before the wait: the flag outlives the notifier, whose members must not be touched if
  // it was destroyed meanwhile. Without a server nothing is stored, so the question can be asked
  // again later.
  auto alive = m_alive;
  const bool server = co_await hasNotificationServer();
  if (!*alive || !server) co_return false;
  setPermission(NotificationPermission::allowed);
  co_return true;
}

NotificationPermission FreedesktopNotifier::permission() { return store().permission(); }

void FreedesktopNotifier::setPermission(NotificationPermission permission) {
  // Setting the same answer again emits no signal.
  if (store().permission() == permission) return;
  store().setPermission(permission);
  emit permissionChanged();
}

QCoro::Task<bool> FreedesktopNotifier::hasNotificationServer() {
  QDBusConnection bus = *m_options.bus;
  QString method = QStringLiteral("GetServerInformation");
  QList<QVariant> none;
  const QDBusMessage reply = co_await callNotifications(bus, std::move(method), std::move(none));
  // Any regular reply counts; its contents are not read.
  co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<> FreedesktopNotifier::deliver(int id, NotificationContent content) {
  // Only turnedOff blocks here; notAsked still shows. A due request was already removed by then,
  // so it is dropped and does not appear once notifications are turned on again.
  if (store().permission() == NotificationPermission::turnedOff) co_return;
  const std::optional<NotificationStore::Shown> previous = store().shownById(id);
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kUrgencyNormal));
  QList<QVariant> arguments = {QString::fromLatin1(kAppName),
                               QVariant::fromValue(previous ? previous->serverId : quint32(0)),
                               QString::fromLatin1(kAppIcon),
                               content.title,
                               content.body.value_or(QString()),
                               QStringList{kDefaultAction, content.title},
                               hints,
                               kServerDefaultExpiry};
  auto alive = m_alive;
  QDBusConnection bus = *m_options.bus;
  QString method = QStringLiteral("Notify");
  const QDBusMessage reply =
      co_await callNotifications(bus, std::move(method), std::move(arguments));
  if (!*alive) co_return;
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    VellLogger::warning(
        "No notification server answered; showing the notification in the window",
        {.data = nlohmann::ordered_json{{"error", reply.errorMessage().toStdString()}}});
    // Nothing is stored as shown in this case, since there is no server id to close or match a
    // click with.
    emit inAppNoticeRequested(content.title, content.body.value_or(QString()));
    co_return;
  }
  store().putShown(
      {.id = id, .serverId = reply.arguments().first().toUInt(), .payload = content.payload});
}

QCoro::Task<> FreedesktopNotifier::deliverDue() {
  // A delivery may be suspended waiting for the bus when the timer or a change calls again. The
  // running pass then does another round, so two passes never overlap.
  if (m_delivering) {
    m_deliverAgain = true;
    co_return;
  }
  m_delivering = true;
  auto alive = m_alive;
  try {
    do {
      // Cleared before the store is read, so a change arriving during the round is not lost.
      m_deliverAgain = false;
      for (auto& due : store().dueRequests(m_options.nowMs())) {
        // Another thread may have withdrawn it meanwhile: whoever removes it shows it.
        if (!store().removeRequest(due.request.id)) continue;
        // With a marker set, a request shown exactly 60,000 ms after its moment stays as it is; at
        // 60,001 ms it is marked.
        NotificationContent content =
            asShownAt({.title = due.request.title,
                       .body = due.request.body,
                       .payload = due.request.payload.value_or(QString())},
                      due.fireAtMs, m_options.nowMs());
        co_await deliver(due.request.id, std::move(content));
        // Must come before the loop reads any member again.
        if (!*alive) co_return;
      }
    } while (m_deliverAgain);
  } catch (const std::exception& error) {
    VellLogger::warning("Could not deliver due notifications",
                        {.data = nlohmann::ordered_json{{"error", error.what()}}});
  }
  m_delivering = false;
  const std::optional<qint64> next = store().earliestFireAtMs();
  if (!next) {
    // The timer stays off until a change calls `rearm`.
    m_timer->cancel();
    co_return;
  }
  // An overdue moment gives 0. One 30 hours away sleeps 24 hours, finds nothing due, then sleeps
  // the remaining 6.
  const auto delay =
      std::clamp(std::chrono::milliseconds(*next - m_options.nowMs()), 0ms, kLongestSleep);
  m_timer->arm(delay, [this] { startDetached(deliverDue()); });
}

void FreedesktopNotifier::rearm() {
  if (!m_listening) return;
  startDetached(deliverDue());
}

void FreedesktopNotifier::announceChange() {
  if (m_options.resident) rearm();
  const std::lock_guard lock(registryMutex());
  auto [first, last] = registry().equal_range(m_databasePath);
  for (auto it = first; it != last; ++it) {
    FreedesktopNotifier* other = it->second;
    if (other == this || !other->m_options.resident) continue;
    // Queued, so `rearm` runs on the other notifier's own thread, where its timer is used. Qt
    // discards the call if that notifier is destroyed first.
    QMetaObject::invokeMethod(
        other, [other] { other->rearm(); }, Qt::QueuedConnection);
  }
}

void FreedesktopNotifier::onActionInvoked(uint serverId, const QString& action) {
  // Before `initialize` has set a callback, clicks are dropped.
  if (action != kDefaultAction || !m_onTap) return;
  try {
    const std::optional<NotificationStore::Shown> shown = store().shownByServerId(serverId);
    // An id that is not in the store, such as another application's notification, is ignored.
    if (!shown) return;
    m_onTap({.id = shown->id,
             .payload =
                 shown->payload.isEmpty() ? std::nullopt : std::optional<QString>(shown->payload)});
  } catch (const std::exception& error) {
    VellLogger::warning("Could not read the clicked notification",
                        {.data = nlohmann::ordered_json{{"error", error.what()}}});
  }
}

void FreedesktopNotifier::onNotificationClosed(uint serverId, uint /*reason*/) {
  try {
    // Once the entry is gone, the next notification with this id is sent as a new one instead of
    // replacing a closed one.
    if (auto shown = store().shownByServerId(serverId)) store().removeShown(shown->id);
  } catch (const std::exception& error) {
    VellLogger::warning("Could not forget a closed notification",
                        {.data = nlohmann::ordered_json{{"error", error.what()}}});
  }
}

}  // namespace meridale
