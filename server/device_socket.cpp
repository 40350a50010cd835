#include "server/device_socket.h"

#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>

#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_data.h"
#include "platform/cloud_rules/document_write.h"
#include "server/cloud_protocol.h"
#include "server/cloud_server.h"
#include "server/device_socket_database.h"
#include "server/pg_connection.h"
#include "server/push_hub.h"

namespace meridale {

using nlohmann::ordered_json;
using namespace cloud_protocol;

namespace {

constexpr int kHelloTimeoutMs = 10'000;
// Messages a device may have waiting; one that sends more is cut off.
constexpr size_t kMaxWaitingSteps = 512;
// The most writes one "writes" message may hold.
constexpr int kMaxDeviceWriteBatch = 64;

}  // namespace

DeviceSocket::DeviceSocket(CloudServer& server, std::unique_ptr<QWebSocket> socket)
    : m_server(server), m_socket(std::move(socket)) {
  m_clock.start();
  m_socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
  m_socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
  connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &DeviceSocket::receive);
  connect(m_socket.get(), &QWebSocket::binaryMessageReceived, this, [this] {
    m_heardAtMs = m_clock.elapsed();
    enqueue({[this] {
      sendError(DocumentStoreError::kInvalidArgument, "Messages are JSON text.");
      stepDone();
    }});
  });
  connect(m_socket.get(), &QWebSocket::disconnected, this, &DeviceSocket::closed);
  connect(m_socket.get(), &QWebSocket::pong, this, [this] { m_heardAtMs = m_clock.elapsed(); });
  // A long answer on a slow link holds the ping, and so its pong, behind it: a device taking
  // what was waiting to go out is heard from too.
  connect(m_socket.get(), &QWebSocket::bytesWritten, this, [this] {
    if (m_queuedAtPing > 0) m_heardAtMs = m_clock.elapsed();
  });
  connect(&m_pinger, &QTimer::timeout, this, &DeviceSocket::checkAlive);
  m_pinger.start(m_server.m_options.devicePingIntervalMs);
  // A socket that never says who it is does not stay open.
  QTimer::singleShot(kHelloTimeoutMs, this, [this] {
    if (!m_uid) m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
  });
}

DeviceSocket::~DeviceSocket() {
  if (m_uid) m_server.releaseAccountDevice(*m_uid);
  m_socket->disconnect(this);
  m_socket->abort();
}

void DeviceSocket::checkAlive() {
  // Nothing since the last ping, a whole interval ago: the device is gone (or stopped
  // reading), and its connection is freed for others. A close frame would wait for its
  // answer.
  if (m_pingedAtMs >= 0 && m_heardAtMs < m_pingedAtMs) {
    m_pinger.stop();
    m_server.m_connections->logClosed(m_socket->peerAddress(), "its device answered no ping");
    m_socket->abort();
    return;
  }
  m_queuedAtPing = m_socket->bytesToWrite();
  m_pingedAtMs = m_clock.elapsed();
  m_socket->ping();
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

void DeviceSocket::enqueue(Step step) {
  if (m_steps.size() >= kMaxWaitingSteps) {
    qWarning("meridale-cloud: closed a device that sent more than it waits for");
    m_steps.clear();
    m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    return;
  }
  m_steps.push_back(std::move(step));
  pump();
}

void DeviceSocket::pump() {
  if (m_stepRunning || m_steps.empty()) return;
  if (m_steps.front().afterWrites && m_writesInFlight > 0) return;
  m_stepRunning = true;
  Step step = std::move(m_steps.front());
  m_steps.pop_front();
  step.run();
}

void DeviceSocket::stepDone() {
  m_stepRunning = false;
  pump();
}

bool DeviceSocket::identityStillValid() {
  if (!m_uid) {
    sendError("unauthenticated", "Say hello with a valid identity token first.");
    return false;
  }
  if (m_server.verifyIdToken(m_token, nullptr) == m_uid) return true;
  endIdentity();
  return false;
}

void DeviceSocket::endIdentity() {
  if (!m_uid) return;
  // An expired token or a deleted account ends everything the device listened to, and
  // whatever a step under way was about to send for it.
  ++m_identity;
  m_listeners.clear();
  m_pushToken.clear();
  m_server.releaseAccountDevice(*m_uid);
  m_uid.reset();
  m_sessionId.clear();
  sendError("unauthenticated", "The identity token is no longer valid.");
}

void DeviceSocket::receive(const QString& text) {
  m_heardAtMs = m_clock.elapsed();
  ordered_json message;
  try {
    message = decodeMessage(text.toUtf8());
  } catch (const DocumentStoreError& error) {
    enqueue({[this, error] {
      sendError(error.code(), error.what());
      stepDone();
    }});
    return;
  }
  const auto type = message.find("type");
  const bool isWrite =
      type != message.end() && type->is_string() && (*type == "write" || *type == "writes");
  enqueue({[this, message] {
             try {
               handle(message);
             } catch (const DocumentStoreError& error) {
               sendError(error.code(), error.what());
               stepDone();
             }
           },
           !isWrite});
}

// Each branch ends its step, at once or when its database work is answered; a branch
// throws only before it starts that work.
void DeviceSocket::handle(const ordered_json& message) {
  const std::string type = textOf(message, "type");
  if (type == "hello" || type == "token") return hello(type, message);
  if (!identityStillValid()) return stepDone();
  if (type == "listen") return listen(message);
  if (type == "page") return page(message);
  if (type == "unlisten") {
    m_listeners.erase(integerOf(message, "target"));
    return stepDone();
  }
  if (type == "write") return write(message);
  if (type == "writes") return writes(message);
  if (type == "pushReceived") {
    const long long id = integerOf(message, "id");
    if (m_pushToken.empty()) return stepDone();
    return onDatabase<bool>(
        [token = m_pushToken, id](CloudBackend& backend) {
          backend.push->confirm(token, id);
          return true;
        },
        [this](bool&) { stepDone(); });
  }
  throw ProtocolError(DocumentStoreError::kInvalidArgument, "Unknown message type.");
}

void DeviceSocket::hello(const std::string& type, const ordered_json& message) {
  const std::string token = textOf(message, "token");
  std::string clientId;
  if (type == "hello") {
    clientId = textOf(message, "clientId");
    if (clientId.empty() || clientId.size() > 128)
      throw ProtocolError(DocumentStoreError::kInvalidArgument, "Invalid client id.");
  }
  const auto found = message.find("pushToken");
  const std::optional<ordered_json> push =
      type == "hello" && found != message.end() ? std::optional(*found) : std::nullopt;
  struct Facts {
    std::optional<CloudServer::Identity> identity;
    long long version = 0;
    std::optional<std::string> bound;
  };
  onDatabase<Facts>(
      [server = &m_server, token, push](CloudBackend& backend) {
        Facts facts;
        facts.identity = server->verifyIdentity(token, backend.accounts.get());
        if (!facts.identity) return facts;
        facts.version = backend.documents->headVersion();
        if (push && push->is_string() && !push->get<std::string>().empty())
          facts.bound = backend.push->bindingOf(push->get<std::string>());
        return facts;
      },
      [this, type, token, clientId, push](Facts& facts) {
        // A renewed token must name the same user: another account starts another socket.
        if (!facts.identity || (type == "token" && facts.identity->uid != m_uid)) {
          sendError("unauthenticated", "The identity token is not valid.");
          return stepDone();
        }
        if (facts.identity->uid != m_uid) {
          // One account's devices are bounded, so a stolen or shared token cannot hold every
          // socket of the server.
          if (!m_server.holdAccountDevice(facts.identity->uid)) {
            sendError(DocumentStoreError::kResourceExhausted,
                      "This account has too many devices connected.");
            m_socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            return stepDone();
          }
          if (m_uid) m_server.releaseAccountDevice(*m_uid);
        }
        if (type == "hello") {
          m_clientId = clientId;
          m_listeners.clear();
        }
        m_uid = facts.identity->uid;
        m_sessionId = facts.identity->sessionId;
        m_token = token;
        send({{"type", "ready"},
              {"uid", *m_uid},
              {"version", facts.version},
              {"writeBatch", kMaxDeviceWriteBatch}});
        if (!push) return stepDone();
        // Only a token registered to this user opens its mailbox. One registered to nobody
        // yet is kept: the device registers it once the hello is out, and its mail flows
        // from then.
        if (!push->is_string() || push->get<std::string>().empty() ||
            (facts.bound && facts.bound != m_uid)) {
          sendError(DocumentStoreError::kPermissionDenied,
                    "The push token is not registered to this user.");
          return stepDone();
        }
        m_pushToken = push->get<std::string>();
        m_mailSent.clear();
        deliverMailNow();
      });
}

void DeviceSocket::listen(const ordered_json& message) {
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
  onDatabase<Answer>([uid = m_uid, listener, limit = m_server.m_options.maxListenerAnswerBytes](
                         CloudBackend& backend) { return read(backend, uid, listener, limit); },
                     [this, target, listener](Answer& answer) {
                       m_listeners[target] = listener;
                       take(target, answer, true);
                       stepDone();
                     });
}

void DeviceSocket::page(const ordered_json& message) {
  const long long target = integerOf(message, "target");
  const std::string token = textOf(message, "pageToken");
  const auto found = m_listeners.find(target);
  // Only the page the listener's last answer named: one asked for before that answer was
  // read again is void, as is one for a listener gone.
  if (found == m_listeners.end() || found->second.nextPageToken != token ||
      found->second.heldPages.empty())
    return stepDone();
  // Read with the first page, at its version: changes since come after the whole answer.
  auto& held = found->second.heldPages;
  Answer next = std::move(held.front());
  held.erase(held.begin());
  takePage(target, next);
  stepDone();
}

namespace {

ordered_json ackOf(long long sequence, const DocumentStorage::WriteAnswer& answer) {
  ordered_json ack = {{"type", "ack"}, {"sequence", sequence}};
  if (answer.error) {
    ack["error"] = {{"code", answer.error->code()}, {"message", answer.error->what()}};
  } else {
    ack["version"] = answer.version;
    ack["exists"] = answer.exists;
    ack["data"] = answer.data;
    ack["replayed"] = answer.replayed;
  }
  return ack;
}

}  // namespace

void DeviceSocket::write(const ordered_json& message) {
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
    m_steps.push_front({[this, sequence, error] {
      send({{"type", "ack"},
            {"sequence", sequence},
            {"error", {{"code", error.code()}, {"message", error.what()}}}});
      stepDone();
    }});
    return stepDone();
  }
  ++m_writesInFlight;
  // Batched with the writes of every device that arrive meanwhile: one transaction.
  m_server.queueWrite(
      {*m_uid, clientId, sequence, std::move(*write)},
      [self = QPointer<DeviceSocket>(this), sequence](const DocumentStorage::WriteAnswer& answer) {
        if (!self) return;
        self->send(ackOf(sequence, answer));
        --self->m_writesInFlight;
        self->pump();
      });
  stepDone();
}

void DeviceSocket::writes(const ordered_json& message) {
  const auto found = message.find("writes");
  if (found == message.end() || !found->is_array() || found->empty() ||
      found->size() > size_t(kMaxDeviceWriteBatch))
    throw ProtocolError(DocumentStoreError::kInvalidArgument,
                        "The request needs a \"writes\" list of 1 to 64 writes.");
  // All are read before any is queued; one that cannot be is refused alone, in its place.
  std::vector<long long> sequences;
  std::vector<std::optional<DocumentStorage::WriteAnswer>> refused;
  std::vector<DocumentStorage::PendingWrite> batch;
  for (const auto& entry : *found) {
    if (!entry.is_object())
      throw ProtocolError(DocumentStoreError::kInvalidArgument, "A write must be an object.");
    const long long sequence = integerOf(entry, "sequence");
    const std::string clientId =
        entry.contains("clientId") ? textOf(entry, "clientId") : m_clientId;
    if (clientId.empty() || clientId.size() > 128)
      throw ProtocolError(DocumentStoreError::kInvalidArgument, "Invalid client id.");
    const auto write = entry.find("write");
    if (write == entry.end())
      throw ProtocolError(DocumentStoreError::kInvalidArgument, "The request needs a \"write\".");
    sequences.push_back(sequence);
    try {
      batch.push_back({*m_uid, clientId, sequence, DocumentWrite::fromJson(*write)});
      refused.emplace_back();
    } catch (const DocumentStoreError& error) {
      DocumentStorage::WriteAnswer answer;
      answer.error = error;
      refused.emplace_back(std::move(answer));
    }
  }
  ++m_writesInFlight;
  m_server.queueWrites(std::move(batch), [self = QPointer<DeviceSocket>(this), sequences, refused](
                                             std::vector<DocumentStorage::WriteAnswer> answers) {
    if (!self) return;
    size_t next = 0;
    for (size_t i = 0; i < sequences.size(); ++i)
      self->send(ackOf(sequences[i], refused[i] ? *refused[i] : answers[next++]));
    --self->m_writesInFlight;
    self->pump();
  });
  stepDone();
}

}  // namespace meridale
