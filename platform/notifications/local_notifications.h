#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace meridale {

/// What a notification shows and carries back when it is clicked.
struct NotificationContent {
  QString title;
  std::optional<QString> body;
  /// Opaque text handed back with a click; empty for none.
  QString payload;
};

/// A request that has not fired yet.
struct PendingNotificationRequest {
  int id = 0;
  QString title;
  std::optional<QString> body;
  std::optional<QString> payload;
};

/// A click on a delivered notification.
struct NotificationResponse {
  int id = 0;
  std::optional<QString> payload;
};

/// How the application was started, as far as notifications know.
struct NotificationLaunchDetails {
  bool didLaunchApp = false;
  std::optional<NotificationResponse> response;
};

/// The device's own answer whether the application may notify; the desktop keeps none.
enum class NotificationPermission { notAsked, allowed, turnedOff };

/// The platform's local notifications: delivered at a moment or at once, withdrawn by id,
/// listed while pending, and clicks reported to the tap callback. Ids are positive 32-bit.
/// Every operation throws `std::runtime_error` when the store cannot be read or written.
class LocalNotifications : public QObject {
  Q_OBJECT
 public:
  using TapCallback = std::function<void(const NotificationResponse&)>;

  /// Opens the store and starts delivering; clicks go to `onTap` from then on. Asks nothing.
  virtual QCoro::Task<> initialize(TapCallback onTap) = 0;
  /// Delivers once at `atMs` (ms since the epoch), replacing a request or notification of `id`.
  virtual QCoro::Task<> scheduleAt(int id, qint64 atMs, NotificationContent content) = 0;
  /// Shows at once, replacing a request or notification of `id`.
  virtual QCoro::Task<> show(int id, NotificationContent content) = 0;
  /// Withdraws the request and the shown notification of `id`; unknown ids are ignored.
  virtual QCoro::Task<> cancel(int id) = 0;
  /// The requests that have not fired, in order of their moment.
  virtual QCoro::Task<std::vector<PendingNotificationRequest>> pendingRequests() = 0;
  /// None where a click always reaches the running process.
  virtual QCoro::Task<std::optional<NotificationLaunchDetails>> launchDetails() = 0;
  /// Whether the application may notify; none when the platform cannot tell.
  virtual QCoro::Task<std::optional<bool>> areEnabled() = 0;
  /// The system request: true when notifications may be shown afterwards.
  virtual QCoro::Task<bool> requestPermission() = 0;

  /// The device's answer, and setting it (the in-app notification settings).
  virtual NotificationPermission permission() = 0;
  virtual void setPermission(NotificationPermission permission) = 0;
  /// Whether a notification server answers on the desktop.
  virtual QCoro::Task<bool> hasNotificationServer() = 0;

  /// Marks a notification delivered late: its moment (`fireAtMs`, ms since the epoch) passed
  /// while the app was closed or the machine slept.
  using LateMarker =
      std::function<NotificationContent(NotificationContent content, qint64 fireAtMs)>;
  /// A notification is late when shown more than this after its moment.
  static constexpr qint64 kLateAfterMs = 60'000;
  /// How late notifications are marked; none (the default) shows them as they are.
  void setLateMarker(LateMarker marker) { m_lateMarker = std::move(marker); }

  /// This thread's facility (the user-interface thread's delivers; a worker's only writes the
  /// shared store), made on first use unless a test provided one.
  static LocalNotifications& forThisThread();
  /// Makes `facility` this thread's facility (none: the default again).
  static void provideForThisThread(std::shared_ptr<LocalNotifications> facility);

 signals:
  /// A notification could not reach the desktop, so the application shows it itself.
  void inAppNoticeRequested(const QString& title, const QString& body);
  /// The device's answer changed.
  void permissionChanged();

 public:
  /// `content` as it shows at `nowMs`: marked when it is late. Also for what arrives by
  /// another way than this facility's schedule (a push held while the app was closed).
  NotificationContent asShownAt(NotificationContent content, qint64 fireAtMs, qint64 nowMs) const {
    if (!m_lateMarker || nowMs - fireAtMs <= kLateAfterMs) return content;
    return m_lateMarker(std::move(content), fireAtMs);
  }

 private:
  LateMarker m_lateMarker;
};

}  // namespace meridale
