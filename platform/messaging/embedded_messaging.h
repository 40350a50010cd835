#pragma once

#include <memory>

#include "platform/messaging/device_messaging.h"

namespace meridale {

class SqliteChangeWatcher;
class SqliteDatabase;

/// Push messaging without a cloud: the hub is an SQLite file in the shared cloud folder with
/// one mailbox per device token; this device reads its mailbox whenever the hub changes and hands
/// each message over, removing it once handled (at once while the app is active). Messages wait
/// while the device's process is not running.
class EmbeddedMessaging : public DeviceMessaging {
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

  /// The server's send: queues `data` for the device holding `token`; false when no device
  /// holds it. Throws std::runtime_error when the hub cannot be written.
  static bool send(const QString& hubPath, const std::string& token,
                   const nlohmann::ordered_json& data);
  /// The hub file of the app's cloud folder.
  static QString defaultHubPath();

 protected:
  void tokenMade(const std::string& token) override;
  void tokenDropped(const std::string& token) override;

 private:
  void poll();
  void removeMessage(qint64 id);

  QString m_hubPath;
  std::unique_ptr<SqliteDatabase> m_hub;
  std::unique_ptr<SqliteChangeWatcher> m_hubChanges;
  qint64 m_dataVersion = -1;
};

}  // namespace meridale
