#include "server/device_socket.h"

#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_data.h"
#include "platform/cloud_rules/document_write.h"
#include "server/cloud_protocol.h"
#include "server/cloud_server.h"
#include "server/pg_connection.h"
#include "server/push_hub.h"

namespace meridale {

using nlohmann::ordered_json;
using namespace cloud_protocol;

namespace {

constexpr int kHelloTimeoutMs = 10'000;

}  // namespace

DeviceSocket::DeviceSocket(CloudServer& server, std::unique_ptr<QWebSocket> socket)
    : m_server(server), m_socket(std::move(socket)) {
  m_socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
  m_socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
  connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &DeviceSocket::receive);
  connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this,
          [this] { sendError(DocumentStoreError::kInvalidArgument, "Messages are JSON text."); });
  connect(m_socket.get(), &QWebSocket::disconnected, this, &DeviceSocket::closed);
  // A socket that never says who it is does not stay open.
  QTimer::singleShot(kHelloTimeoutMs, this, [this] {
    if (!m_uid) m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
  });
}

DeviceSocket::~DeviceSocket() {
  m_socket->disconnect(this);
  m_socket->abort();
}

void DeviceSocket::send(const ordered_json& message) {
  m_socket->sendTextMessage(QString::fromStdString(message.dump()));
}

void DeviceSocket::sendError(const std::string& code, const std::string& message,
                             const ordered_json& target) {
  ordered_json body = {{"type", "error"}, {"code", code}, {"message", message}};
  if (!target.is_null()) body["target"] = target;
  send(body);
}

bool DeviceSocket::identityStillValid() {
  if (!m_uid) {
    m_server.flushWrites();
    sendError("unauthenticated", "Say hello with a valid identity token first.");
    return false;
  }
  if (m_server.verifyIdToken(m_token, false) == m_uid) return true;
  endIdentity();
  return false;
}

void DeviceSocket::endIdentity() {
  if (!m_uid) return;
  // An expired token or a deleted account ends everything the device listened to.
  m_server.flushWrites();
  m_listeners.clear();
  m_pushToken.clear();
  m_uid.reset();
  m_sessionId.clear();
  sendError("unauthenticated", "The identity token is no longer valid.");
}

void DeviceSocket::receive(const QString& text) {
  try {
    handle(decodeMessage(text.toUtf8()));
  } catch (const DocumentStoreError& error) {
    m_server.flushWrites();
    sendError(error.code(), error.what());
  } catch (const PgError& error) {
    logPgError(error);
    m_server.flushWrites();
    sendError(DocumentStoreError::kUnavailable, "The database failed.");
  }
}

void DeviceSocket::handle(const ordered_json& message) {
  const std::string type = textOf(message, "type");
  // Anything but a write sees, and answers after, the writes queued before it.
  if (type != "write") m_server.flushWrites();
  if (type == "hello" || type == "token") {
    const std::string token = textOf(message, "token");
    const auto identity = m_server.verifyIdentity(token);
    // A renewed token must name the same user: another account starts another socket.
    if (!identity || (type == "token" && identity->uid != m_uid)) {
      sendError("unauthenticated", "The identity token is not valid.");
      return;
    }
    if (type == "hello") {
      m_clientId = textOf(message, "clientId");
      if (m_clientId.empty() || m_clientId.size() > 128)
        throw ProtocolError(DocumentStoreError::kInvalidArgument, "Invalid client id.");
      m_listeners.clear();
    }
    m_uid = identity->uid;
    m_sessionId = identity->sessionId;
    m_token = token;
    send({{"type", "ready"}, {"uid", *m_uid}, {"version", m_server.m_documents->headVersion()}});
    if (const auto push = message.find("pushToken"); type == "hello" && push != message.end()) {
      // Only a token registered to this user opens its mailbox. One registered to nobody yet
      // is kept: the device registers it once the hello is out, and its mail flows from then.
      const auto bound =
          push->is_string() ? m_server.m_push->bindingOf(push->get<std::string>()) : std::nullopt;
      if (!push->is_string() || push->get<std::string>().empty() || (bound && bound != m_uid)) {
        sendError(DocumentStoreError::kPermissionDenied,
                  "The push token is not registered to this user.");
      } else {
        m_pushToken = push->get<std::string>();
        m_mailSent.clear();
        deliverMail();
      }
    }
    return;
  }
  if (!identityStillValid()) return;
  if (type == "listen") {
    const long long target = integerOf(message, "target");
    Listener listener;
    if (const auto query = message.find("query"); query != message.end()) {
      listener.isQuery = true;
      listener.query = DocumentQuery::fromJson(*query);
      listener.collection = listener.query.collection;
    } else {
      listener.collection = textOf(message, "collection");
      listener.id = textOf(message, "id");
      validateDocumentPath(listener.collection, listener.id);
    }
    auto& placed = m_listeners[target] = std::move(listener);
    refresh(target, placed, true);
    return;
  }
  if (type == "unlisten") {
    m_listeners.erase(integerOf(message, "target"));
    return;
  }
  if (type == "write") {
    const long long sequence = integerOf(message, "sequence");
    // A write may name its own queue: the one it was made in, not the hello's.
    const std::string clientId =
        message.contains("clientId") ? textOf(message, "clientId") : m_clientId;
    if (clientId.empty() || clientId.size() > 128)
      throw ProtocolError(DocumentStoreError::kInvalidArgument, "Invalid client id.");
    const auto found = message.find("write");
    if (found == message.end())
      throw ProtocolError(DocumentStoreError::kInvalidArgument, "The request needs a \"write\".");
    std::optional<DocumentWrite> write;
    try {
      write = DocumentWrite::fromJson(*found);
    } catch (const DocumentStoreError& error) {
      // After the answers to the writes before it.
      m_server.flushWrites();
      send({{"type", "ack"},
            {"sequence", sequence},
            {"error", {{"code", error.code()}, {"message", error.what()}}}});
      return;
    }
    // Batched with the writes of every device that arrive meanwhile: one transaction.
    m_server.queueWrite(
        {*m_uid, clientId, sequence, std::move(*write)},
        [self = QPointer<DeviceSocket>(this),
         sequence](const DocumentStorage::WriteAnswer& answer) {
          if (!self) return;
          ordered_json ack = {{"type", "ack"}, {"sequence", sequence}};
          if (answer.error) {
            ack["error"] = {{"code", answer.error->code()}, {"message", answer.error->what()}};
          } else {
            ack["version"] = answer.version;
            ack["exists"] = answer.exists;
            ack["data"] = answer.data;
            ack["replayed"] = answer.replayed;
          }
          self->send(ack);
        });
    return;
  }
  if (type == "pushReceived") {
    if (!m_pushToken.empty()) m_server.m_push->confirm(m_pushToken, integerOf(message, "id"));
    return;
  }
  throw ProtocolError(DocumentStoreError::kInvalidArgument, "Unknown message type.");
}

bool DeviceSocket::refresh(long long target, Listener& listener, bool force) {
  ordered_json snapshot = {{"type", "snapshot"}, {"target", target}};
  try {
    if (listener.isQuery) {
      const auto result = m_server.m_documents->query(m_uid, listener.query);
      ordered_json docs = ordered_json::array();
      for (const auto& row : result.docs) docs.push_back({{"id", row.id}, {"data", row.data}});
      listener.lastIds.clear();
      for (const auto& row : result.docs) listener.lastIds.insert(row.id);
      snapshot["docs"] = std::move(docs);
      snapshot["version"] = result.version;
    } else {
      const auto read = m_server.m_documents->read(m_uid, listener.collection, listener.id);
      snapshot["exists"] = read.exists;
      snapshot["data"] = read.data;
      snapshot["version"] = read.version;
    }
  } catch (const DocumentStoreError& error) {
    // As in the embedded store, an error ends the listener.
    sendError(error.code(), error.what(), target);
    m_listeners.erase(target);
    return false;
  }
  ordered_json content = snapshot;
  content.erase("version");
  if (!force && sameDocumentData(content, listener.last)) return true;
  listener.last = std::move(content);
  send(snapshot);
  return true;
}

void DeviceSocket::deliverMail() {
  if (m_pushToken.empty() || !identityStillValid()) return;
  // A token bound to another user since stops receiving here; one not bound yet waits.
  const auto bound = m_server.m_push->bindingOf(m_pushToken);
  if (bound != m_uid) {
    if (bound) m_pushToken.clear();
    return;
  }
  for (const auto& mail : m_server.m_push->mailbox(m_pushToken))
    if (m_mailSent.insert(mail.id).second)
      send({{"type", "push"}, {"id", mail.id}, {"message", mail.data}});
}

void DeviceSocket::deliver(const std::vector<DocumentStorage::Change>& changes) {
  // A document listener's document is the last change to it; a query reads again.
  std::vector<std::pair<long long, const DocumentStorage::Change*>> affected;
  for (const auto& [target, listener] : m_listeners) {
    const DocumentStorage::Change* last = nullptr;
    bool queryAffected = false;
    for (const auto& change : changes) {
      if (change.collection != listener.collection) continue;
      if (!listener.isQuery) {
        if (change.id == listener.id) last = &change;
      } else if (listener.lastIds.count(change.id) ||
                 (change.data && !change.data->is_discarded() &&
                  matchesQuery(*change.data, listener.query))) {
        queryAffected = true;
        break;
      }
    }
    if (last || queryAffected) affected.emplace_back(target, last);
  }
  if (affected.empty() || !identityStillValid()) return;
  const long long version = changes.back().version;
  for (const auto& [target, change] : affected)
    if (auto found = m_listeners.find(target); found != m_listeners.end()) {
      if (change)
        refreshFrom(target, found->second, *change, version);
      else
        refresh(target, found->second, false);
    }
}

void DeviceSocket::resync() {
  if (m_listeners.empty() || !identityStillValid()) return;
  std::vector<long long> targets;
  for (const auto& [target, listener] : m_listeners) targets.push_back(target);
  // A refresh that fails ends its listener, so each is looked up again.
  for (const long long target : targets)
    if (auto found = m_listeners.find(target); found != m_listeners.end())
      refresh(target, found->second, false);
}

void DeviceSocket::refreshFrom(long long target, Listener& listener,
                               const DocumentStorage::Change& change, long long version) {
  // Unreadable content takes the read's way, which names the loss.
  if (change.data && change.data->is_discarded()) {
    refresh(target, listener, false);
    return;
  }
  // The same rules as a read, on the document the change log already brought.
  if (!DocumentAccessRules::canRead(m_uid, change.collection, change.id, change.data)) {
    const DocumentStoreError error = permissionDeniedError();
    sendError(error.code(), error.what(), target);
    m_listeners.erase(target);
    return;
  }
  ordered_json content = {{"type", "snapshot"},
                          {"target", target},
                          {"exists", change.data.has_value()},
                          {"data", change.data ? *change.data : ordered_json()}};
  if (sameDocumentData(content, listener.last)) return;
  ordered_json snapshot = content;
  snapshot["version"] = version;
  listener.last = std::move(content);
  send(snapshot);
}

}  // namespace meridale
