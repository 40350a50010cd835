#pragma once

#include <QThread>
#include <QTimer>
#include <memory>
#include <set>

#include "platform/messaging/messaging_service.h"
#include "platform/notifications/local_notifications.h"

namespace meridale {

class SqliteChangeWatcher;
class SqliteDatabase;
class MessagingWorker;

/// Push messaging without a cloud: the hub is an SQLite file in the shared cloud folder with
/// one mailbox per device token; this device reads its mailbox whenever the hub changes and hands
/// each message to the foreground stream while the app is active (removing it at once), else to the
/// background handler on a worker thread of its own, one message at a time, removing each once
/// handled (also when the handler failed). Messages wait while the device's process is not running.
class EmbeddedMessaging : public MessagingService {
  Q_OBJECT
 public:
  struct Options {
    /// The hub; "cloud/push_hub.sqlite" in the app's data folder by default.
    QString hubPath;
    /// This device's token and Apple token; "messaging.sqlite" in the data folder by default.
    QString devicePath;
    /// Where the permission to notify comes from; this thread's facility by default.
    LocalNotifications* notifications = nullptr;
    /// Makes a device token (20 characters).
    std::function<std::string()> makeToken;
    /// How often the mailbox is looked at where the system cannot say when the hub changes.
    int pollIntervalMs = 100;
    /// A test hook: the Apple token never arrives, and getToken fails "apns-token-not-set".
    bool withholdApnsToken = false;
    /// Whether the app is in front; QGuiApplication's state by default.
    std::function<bool()> isActive;
  };

  EmbeddedMessaging();
  explicit EmbeddedMessaging(Options options);
  ~EmbeddedMessaging() override;

  bool isSupported() const override { return true; }
  QCoro::Task<MessagingNotificationSettings> getNotificationSettings() override;
  QCoro::Task<MessagingNotificationSettings> requestPermission() override;
  QCoro::Task<std::optional<std::string>> getToken() override;
  QCoro::Task<std::optional<std::string>> getAPNSToken() override;
  QCoro::Task<> deleteToken() override;
  QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override;
  /// `handler` runs on the worker thread; it must not touch objects of other threads.
  void onBackgroundMessage(BackgroundHandler handler) override;

  /// The server's send: queues `data` for the device holding `token`; false when no device
  /// holds it. Throws std::runtime_error when the hub cannot be written.
  static bool send(const QString& hubPath, const std::string& token,
                   const nlohmann::ordered_json& data);
  /// The hub file of the app's cloud folder.
  static QString defaultHubPath();

 private:
  void poll();
  void handInBackground(qint64 id, RemoteMessage message);
  std::optional<std::string> storedValue(const char* key);
  void storeValue(const char* key, const std::string& value);

  Options m_options;
  std::unique_ptr<SqliteDatabase> m_hub;
  std::unique_ptr<SqliteDatabase> m_device;
  std::optional<std::string> m_token;
  BackgroundHandler m_background;
  QThread m_workerThread;
  MessagingWorker* m_worker = nullptr;
  // Handed to the worker and not yet removed from the mailbox.
  std::set<qint64> m_inBackground;
  std::unique_ptr<SqliteChangeWatcher> m_hubChanges;
  qint64 m_dataVersion = -1;
};

}  // namespace meridale
