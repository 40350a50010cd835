/*
 * Takes mail from the device connection, hands each new message over and confirms it once handled,
 * answering repeats from a short memory of handled ids.
 */
#include "platform/messaging/remote_messaging.h"

#include <QPointer>

#include "platform/document_store/remote_device_connection.h"

namespace meridale {

namespace {

// A confirmation lost with its connection is resent within seconds; this covers it widely.
constexpr size_t kRememberedMail = 512;

}  // namespace

RemoteMessaging::RemoteMessaging(Options options, RemoteDeviceConnection& connection)
    : DeviceMessaging(std::move(options)) {
  // The connection may outlive this object.
  connection.setPushToken([self = QPointer<RemoteMessaging>(this)]() -> std::optional<std::string> {
    return self ? self->currentToken() : std::nullopt;
  });
  connect(&connection, &RemoteDeviceConnection::pushArrived, this, &RemoteMessaging::receive);
  connect(this, &RemoteMessaging::handled, &connection, &RemoteDeviceConnection::confirmPush);
}

void RemoteMessaging::receive(qint64 id, const nlohmann::ordered_json& message) {
  if (m_handled.contains(id)) {
    emit handled(id);
    return;
  }
  // Still with the background handler: nothing is confirmed yet, as that follows when the handler
  // is done.
  if (isBeingHandled(id)) return;
  RemoteMessage remote;
  remote.messageId = std::to_string(id);
  if (message.is_object()) remote.data = message;
  handOver(id, std::move(remote), [this](qint64 done) {
    m_handled.insert(done);
    m_handledOrder.push_back(done);
    // The set answers lookups and the deque keeps the ids by age: the 513th pushes out the oldest,
    // leaving 512.
    if (m_handledOrder.size() > kRememberedMail) {
      m_handled.erase(m_handledOrder.front());
      m_handledOrder.pop_front();
    }
    emit handled(done);
  });
}

}  // namespace meridale
