#pragma once

#include <deque>
#include <set>

#include "platform/messaging/device_messaging.h"

namespace meridale {

class RemoteDeviceConnection;

/// Push messaging through a meridale-cloud server: the server keeps this device's mailbox
/// and sends its mail over the device socket, whose hello names this device's token. Each
/// message is handed over as the embedded messaging does, then confirmed (`handled`), so the
/// server drops it; mail sent again after a reconnect is not handed over twice.
class RemoteMessaging : public DeviceMessaging {
  Q_OBJECT
 public:
  using Options = DeviceOptions;

  /// Receives the mail of this device's token over `connection`, which it tells the token.
  RemoteMessaging(Options options, RemoteDeviceConnection& connection);

  /// Mail `id` of this device's mailbox; `message` is its {"data": …} object. The connection's
  /// mail comes here.
  void receive(qint64 id, const nlohmann::ordered_json& message);

 signals:
  /// Mail `id` was handled: the server may drop it.
  void handled(qint64 id);

 private:
  // The last mail handled, so mail the server sends again is only confirmed again.
  std::set<qint64> m_handled;
  std::deque<qint64> m_handledOrder;
};

}  // namespace meridale
