#pragma once

#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/messaging/messaging_service.h"
#include "platform/notifications/local_notifications.h"

namespace meridale {

class SqliteDatabase;
class MessagingWorker;

/// What push messaging on this device shares, wherever its mail comes from: the device token
/// kept in a file of its own, the permission to notify, and the hand-over of each message: to
/// the foreground stream while the app is active, else to the background handler on a worker
/// thread of its own, one message at a time.
class DeviceMessaging : public MessagingService {
  Q_OBJECT
 public:
  struct DeviceOptions {
    /// This device's token and Apple token; "messaging.sqlite" in the data folder by default.
    QString devicePath;
    /// Where the permission to notify comes from; this thread's facility by default.
    LocalNotifications* notifications = nullptr;
    /// Makes a device token (20 characters).
    std::function<std::string()> makeToken;
    /// A test hook: the Apple token never arrives, and getToken fails "apns-token-not-set".
    bool withholdApnsToken = false;
    /// Whether the app is in front; QGuiApplication's state by default.
    std::function<bool()> isActive;
  };

  explicit DeviceMessaging(DeviceOptions options);
  ~DeviceMessaging() override;

  bool isSupported() const override { return true; }
  QCoro::Task<MessagingNotificationSettings> getNotificationSettings() override;
  QCoro::Task<MessagingNotificationSettings> requestPermission() override;
  QCoro::Task<std::optional<std::string>> getToken() override;
  QCoro::Task<std::optional<std::string>> getAPNSToken() override;
  QCoro::Task<> deleteToken() override;
  QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override;
  /// `handler` runs on the worker thread; it must not touch objects of other threads.
  void onBackgroundMessage(BackgroundHandler handler) override;

  /// The device token as it stands, without making one; none before the first getToken.
  const std::optional<std::string>& currentToken() const { return m_token; }

 protected:
  /// Hands message `id` over; `done(id)` runs on this thread once it is handled (before the
  /// foreground stream hears of it), also when the background handler failed.
  void handOver(qint64 id, RemoteMessage message, std::function<void(qint64)> done);
  /// Whether message `id` is with the background handler now.
  bool isBeingHandled(qint64 id) const { return m_inBackground.contains(id); }

  /// A token was made, or dropped: the mailbox follows it.
  virtual void tokenMade(const std::string&) {}
  virtual void tokenDropped(const std::string&) {}

 private:
  std::optional<std::string> storedValue(const char* key);
  void storeValue(const char* key, const std::string& value);

  DeviceOptions m_options;
  std::unique_ptr<SqliteDatabase> m_device;
  std::optional<std::string> m_token;
  BackgroundHandler m_background;
  QThread m_workerThread;
  MessagingWorker* m_worker = nullptr;
  // Handed to the worker and not yet done.
  std::set<qint64> m_inBackground;
};

}  // namespace meridale
