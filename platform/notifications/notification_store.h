#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

#include "platform/notifications/local_notifications.h"

namespace meridale {

class SqliteDatabase;

/// The notifications' SQLite file in the app's data folder: requests waiting for their moment,
/// notifications on the desktop (to route clicks and replace them), and the device's answer.
/// Several threads open it at once. Every failure throws `std::runtime_error`.
class NotificationStore {
 public:
  /// A request with its moment (ms since the epoch).
  struct Request {
    PendingNotificationRequest request;
    qint64 fireAtMs = 0;
  };
  /// A notification on the desktop: our id, the server's id and the click payload.
  struct Shown {
    int id = 0;
    quint32 serverId = 0;
    QString payload;
  };

  explicit NotificationStore(const QString& path);
  ~NotificationStore();

  void putRequest(const Request& request);
  /// True when a request of `id` was there.
  bool removeRequest(int id);
  /// Every request, soonest first.
  std::vector<Request> requests() const;
  /// The requests due at `nowMs`, soonest first.
  std::vector<Request> dueRequests(qint64 nowMs) const;
  /// The soonest moment of any request.
  std::optional<qint64> earliestFireAtMs() const;

  void putShown(const Shown& shown);
  std::optional<Shown> shownById(int id) const;
  std::optional<Shown> shownByServerId(quint32 serverId) const;
  void removeShown(int id);

  /// notAsked until an answer is stored.
  NotificationPermission permission() const;
  void setPermission(NotificationPermission permission);

 private:
  std::unique_ptr<SqliteDatabase> m_db;
};

}  // namespace meridale
