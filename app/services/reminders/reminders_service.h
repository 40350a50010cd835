#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/app_manager/session_services.h"
#include "app/services/reminders/local_notification_scheduler.h"
#include "app/services/reminders/reminder_request.h"
#include "packages/core/reminder.h"
#include "packages/core/server_api_client.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/stream_subscription_mixin.h"
#include "packages/vell_logger/vell_logger_mixin.h"
#include "platform/document_store/listener_registration.h"
#include "platform/messaging/messaging_service.h"

namespace meridale {

class AuthService;
class Box;
class DocumentStore;
struct QuerySnapshot;
template <typename T>
class JsonStorageContainer;

/// The one owner of the signed-in user's reminders on this device. It publishes them sorted by
/// fire time, mirrors them in the local cache and follows the cloud collection "reminders";
/// create, edit and cancel change the list, the cache and the local notifications first and
/// write to the cloud without waiting. The 60 soonest upcoming reminders are scheduled as
/// local notifications; devices that scheduled a reminder are told through the application
/// server when it is edited or cancelled elsewhere. Runs on the user-interface thread.
class RemindersService : public QObject,
                         public RemindersReset,
                         private StreamSubscriptionMixin,
                         private VellLoggerMixin<RemindersService> {
  Q_OBJECT
 public:
  /// The published list; a new list replaces it on every publish, so a held one never changes.
  using ReminderList = std::shared_ptr<const std::vector<Reminder>>;
  /// Handles a push message that reached this service (see the push handling).
  using MessageHandler = std::function<QCoro::Task<>(RemindersService&, RemoteMessage)>;

  /// At most this many reminders are scheduled on a device, the soonest first.
  static constexpr int kMaxScheduled = 60;
  /// The cloud collection of reminders, also the name of their local cache.
  static constexpr const char* kCollection = "reminders";

  struct Dependencies {
    /// The signed-in user and the changes of who that is.
    AuthService* auth = nullptr;
    /// The cloud collection "reminders".
    DocumentStore* documents = nullptr;
    /// This device's push token and the push messages; none leaves both out.
    MessagingService* messaging = nullptr;
    /// The local notifications; this thread's facility by default.
    LocalNotifications* notifications = nullptr;
    /// What the scheduler asks the user on the way to the permission; none asks nothing.
    std::shared_ptr<NotificationPrompts> prompts;
    /// The application server client's identity token; the fan-out is made with it.
    ServerApiClient::TokenSource identityToken;
    /// The application server client's settings; the deployment's by default.
    ServerApiClientOptions server;
    /// The foreground and the opened push messages; none is not subscribed.
    MessageHandler onForegroundMessage;
    MessageHandler onMessageOpenedApp;
    /// Opens the details of a tapped reminder over `view`; none keeps the taps queued.
    std::function<void(QWidget* view, const Reminder& reminder)> presentDetails;
    /// The box "settings".
    Box* settings = nullptr;
    /// The root navigator's current view; the global navigator key's by default.
    std::function<QWidget*()> currentView;
    /// UTC ms since the epoch; the system clock by default.
    std::function<std::int64_t()> nowMs;
  };

  explicit RemindersService(Dependencies dependencies);
  ~RemindersService() override;

  /// Loads the cache, follows the cloud while someone is signed in, subscribes to taps, pushes
  /// and returns to the foreground, then reconciles. A failing notification facility is logged
  /// and start-up goes on without local notifications.
  QCoro::Task<> init();

  /// The reminders, sorted by fire time (equal times keep their order).
  ReminderList reminders() const { return m_reminders; }
  /// Raised by 1 on every publish, also when the content did not change.
  int revision() const { return m_revision; }
  LocalNotificationScheduler& scheduler() { return m_scheduler; }

  /// A new reminder for the signed-in user, about `entityId` or (none) the user's own time;
  /// none when signed out or for a demo entity.
  QCoro::Task<std::optional<SavedReminder>> createReminder(ReminderRequest request,
                                                           std::optional<std::string> entityId);
  /// `editing` with the request's values; the other devices are asked to withdraw theirs. None
  /// when signed out.
  QCoro::Task<std::optional<SavedReminder>> updateReminder(Reminder editing,
                                                           ReminderRequest request);
  /// Withdraws and marks cancelled the reminder of `id`, also one not in the list; nothing
  /// happens when signed out. Completes when the local work is done.
  QCoro::Task<> cancelReminder(std::string id);

  /// Schedules the soonest upcoming reminders that have no notification (or a stale one) and
  /// withdraws the notifications of reminders that are no longer upcoming.
  QCoro::Task<> reconcile();
  /// Sign-out: stops following the cloud and the pushes, withdraws every notification of the
  /// list and publishes an empty list. The cache is left to the storage's own clearing.
  QCoro::Task<> clearAll();
  QCoro::Task<> clear() override { co_await clearAll(); }

  /// Queues the reminder whose notification launched the app, if any.
  QCoro::Task<> checkLaunchTap();
  /// Opens the queued tap's details over the root navigator's view when it is shown; keeps it
  /// for a later call otherwise.
  void presentPendingTap();
  /// Queues `reminder` to be shown (replacing an earlier one) and presents it if it can.
  void queueTap(Reminder reminder);

  /// `target` when it lies after now, else one calendar day later in its zone at the same wall
  /// time (a skipped time moves forward, a repeated one takes the earlier offset).
  static ZonedMoment nextOccurrence(const ZonedMoment& target);
  static ZonedMoment nextOccurrence(const ZonedMoment& target, std::int64_t nowMs);
  /// Whether new reminders go to all devices by default: "cloud_notifications" of `settings`.
  static bool cloudNotificationsEnabled(const Box& settings);

  /// Stops every subscription and the lifecycle listener and closes the server client.
  void onDispose();
  /// The service locator's dispose step.
  void dispose() { onDispose(); }

 signals:
  void revisionChanged(int revision);

 private:
  std::int64_t now() const;
  std::optional<std::string> currentUid() const;
  void publish(std::vector<Reminder> list);
  QCoro::Task<std::optional<std::string>> deviceToken();
  void readDeviceToken();
  QCoro::Task<JsonStorageContainer<Reminder>*> cache();
  void followSignedInUser();
  void stopListening();
  void onSnapshot(const QuerySnapshot& snapshot);
  QCoro::Task<> handleSnapshots();
  bool belongsHere(const Reminder& reminder) const;
  bool belongsElsewhere(const Reminder& reminder) const;
  QCoro::Task<bool> scheduleLocally(Reminder reminder);
  void reconcileInBackground();
  void fanOutCancellation(std::optional<Reminder> found, std::string id,
                          std::optional<std::string> token);
  std::shared_ptr<ServerApiClient> serverClient();
  void startCacheAdd(const Reminder& reminder);
  Reminder buildReminder(const ReminderRequest& request, std::string id, std::string uid,
                         std::optional<std::string> entityId,
                         const std::optional<std::string>& token) const;

  Dependencies m_deps;
  LocalNotificationScheduler m_scheduler;
  std::shared_ptr<ServerApiClient> m_server;
  JsonStorageContainer<Reminder>* m_cache = nullptr;
  ReminderList m_reminders;
  int m_revision = 0;
  // The one read of the device token; every waiter awaits it.
  std::optional<Completer<std::optional<std::string>>> m_tokenRead;
  std::optional<std::string> m_deviceToken;
  QMetaObject::Connection m_lifecycle;
  std::optional<Reminder> m_pendingTap;
  std::optional<ListenerRegistration> m_listener;
  std::optional<std::string> m_listenedUid;
  // Snapshots are handled one at a time; only the latest waiting one counts.
  std::optional<std::vector<Reminder>> m_nextSnapshot;
  bool m_handlingSnapshots = false;
};

/// What the service does with the foreground and the opened push messages; empty handlers are
/// not subscribed.
struct RemindersPushHandlers {
  RemindersService::MessageHandler onForegroundMessage;
  RemindersService::MessageHandler onMessageOpenedApp;
};

}  // namespace meridale
