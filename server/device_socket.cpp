#include "server/device_socket.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>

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
// Messages a device may have waiting; one that sends more is cut off.
constexpr size_t kMaxWaitingSteps = 512;
// The most writes one "writes" message may hold.
constexpr int kMaxDeviceWriteBatch = 64;

// Whether `change`, in a query listener's collection, may alter its answer: it touches a
// document the answer holds (of `ids`) or one that matches the query now.
bool mayAlterAnswer(const DocumentQuery& query, const std::set<std::string>& ids,
                    const DocumentStorage::Change& change) {
  return ids.count(change.id) ||
         (change.data && !change.data->is_discarded() && matchesQuery(*change.data, query));
}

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

template <class T>
void DeviceSocket::onDatabase(std::function<T(CloudBackend&)> work, std::function<void(T&)> then) {
  const QPointer<DeviceSocket> self(this);
  const long long identity = m_identity;
  const bool posted =
      m_server.onDatabase([self, identity, work = std::move(work),
                           then = std::move(then)](CloudBackend& backend) -> std::function<void()> {
        std::optional<T> result;
        std::optional<DocumentStoreError> error;
        try {
          result.emplace(work(backend));
        } catch (const DocumentStoreError& refusal) {
          error = refusal;
        } catch (const PgError& failure) {
          logPgError(failure);
          error = DocumentStoreError(DocumentStoreError::kUnavailable, "The database failed.");
        }
        return [self, identity, then, result = std::move(result), error]() mutable {
          if (!self) return;
          if (self->m_identity != identity) return self->stepDone();
          if (error) {
            self->sendError(error->code(), error->what());
            return self->stepDone();
          }
          then(*result);
        };
      });
  if (!posted) {
    sendError(DocumentStoreError::kUnavailable, "The server is busy; try again shortly.");
    stepDone();
  }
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

DeviceSocket::Answer DeviceSocket::read(CloudBackend& backend,
                                        const std::optional<std::string>& uid,
                                        const Listener& listener, qsizetype maxAnswerBytes) {
  Answer answer;
  try {
    if (listener.isQuery) {
      auto pages = backend.documents->queryWhole(uid, listener.query, maxAnswerBytes);
      QCryptographicHash digest(QCryptographicHash::Sha256);
      for (auto& result : pages) {
        Answer page;
        ordered_json docs = ordered_json::array();
        for (auto& row : result.docs) {
          answer.ids.insert(row.id);
          docs.push_back({{"id", std::move(row.id)}, {"data", std::move(row.data)}});
        }
        page.version = result.version;
        page.nextPageToken = result.nextPageToken;
        if (pages.size() > 1) {
          page.docsText = docs.dump();
          digest.addData(QByteArray::fromStdString(page.docsText));
        }
        if (&result == &pages.front()) {
          answer.snapshot = {{"docs", std::move(docs)}};
          if (result.nextPageToken) answer.snapshot["nextPageToken"] = *result.nextPageToken;
          answer.version = page.version;
          answer.nextPageToken = page.nextPageToken;
        } else {
          answer.laterPages.push_back(std::move(page));
        }
      }
      if (pages.size() > 1) answer.digest = digest.result();
    } else {
      const auto found = backend.documents->read(uid, listener.collection, listener.id);
      answer.snapshot = {{"exists", found.exists}, {"data", found.data}};
      answer.version = found.version;
    }
  } catch (const DocumentStoreError& error) {
    answer.error = error;
  }
  return answer;
}

void DeviceSocket::takePage(long long target, Answer& page) {
  const auto found = m_listeners.find(target);
  if (found == m_listeners.end()) return;
  // Every page carries the answer's version: the changes after it are still its to hear.
  Listener& listener = found->second;
  listener.nextPageToken = page.nextPageToken;
  ordered_json head = {{"type", "page"}, {"target", target}, {"version", page.version}};
  if (page.nextPageToken) head["nextPageToken"] = *page.nextPageToken;
  // The documents' text goes in as it was kept, never parsed again.
  std::string text = head.dump();
  text.pop_back();
  text += ",\"docs\":" + page.docsText + "}";
  m_socket->sendTextMessage(QString::fromStdString(text));
  // The whole answer is out: a change it waited for may read it again now.
  if (!listener.nextPageToken && listener.stale) scheduleReread(target);
}

void DeviceSocket::take(long long target, Answer& answer, bool force) {
  const auto found = m_listeners.find(target);
  if (found == m_listeners.end()) return;
  Listener& listener = found->second;
  if (answer.error) {
    // As in the embedded store, an error ends the listener.
    sendError(answer.error->code(), answer.error->what(), target);
    m_listeners.erase(found);
    return;
  }
  const qint64 now = m_clock.elapsed();
  listener.version = answer.version;
  listener.readAtMs = now;
  listener.stale = false;
  if (listener.isQuery) listener.lastIds = std::move(answer.ids);
  ordered_json snapshot = {{"type", "snapshot"}, {"target", target}};
  for (auto& [key, value] : answer.snapshot.items()) snapshot[key] = std::move(value);
  // An answer of several pages is told by the digest of them all: its first page alike tells
  // nothing of the others. One unchanged leaves the device with what it has or is taking.
  if (!force) {
    const bool several = !answer.digest.isEmpty();
    if (!several && listener.digest.isEmpty() && sameDocumentData(snapshot, listener.last)) return;
    if (several && answer.digest == listener.digest) return;
  }
  listener.nextPageToken = answer.nextPageToken;
  listener.heldPages = std::move(answer.laterPages);
  listener.digest = answer.digest;
  listener.last = snapshot;
  snapshot["version"] = answer.version;
  send(snapshot);
}

void DeviceSocket::refresh(std::vector<long long> targets, bool force) {
  std::vector<std::pair<long long, Listener>> listeners;
  for (const long long target : targets)
    if (const auto found = m_listeners.find(target); found != m_listeners.end()) {
      // What reading needs, without the answer held for the device.
      Listener reading;
      reading.isQuery = found->second.isQuery;
      reading.collection = found->second.collection;
      reading.id = found->second.id;
      reading.query = found->second.query;
      listeners.emplace_back(target, std::move(reading));
    }
  using Answers = std::vector<std::pair<long long, Answer>>;
  onDatabase<Answers>(
      [uid = m_uid, listeners,
       limit = m_server.m_options.maxListenerAnswerBytes](CloudBackend& backend) {
        Answers answers;
        for (const auto& [target, listener] : listeners)
          answers.emplace_back(target, read(backend, uid, listener, limit));
        return answers;
      },
      [this, force](Answers& answers) {
        for (auto& [target, answer] : answers) take(target, answer, force);
        stepDone();
      });
}

void DeviceSocket::deliverMail() {
  if (m_mailQueued) return;
  m_mailQueued = true;
  enqueue({[this] {
             m_mailQueued = false;
             deliverMailNow();
           },
           false});
}

void DeviceSocket::deliverMailNow() {
  if (m_pushToken.empty() || !identityStillValid()) return stepDone();
  struct Mailbox {
    std::optional<std::string> bound;
    std::vector<PushHub::Mail> mail;
  };
  onDatabase<Mailbox>(
      [token = m_pushToken, uid = m_uid](CloudBackend& backend) {
        Mailbox mailbox{backend.push->bindingOf(token), {}};
        if (mailbox.bound == uid) mailbox.mail = backend.push->mailbox(token);
        return mailbox;
      },
      [this, token = m_pushToken](Mailbox& mailbox) {
        // A token bound to another user since stops receiving here; one not bound yet waits.
        if (token == m_pushToken && mailbox.bound != m_uid && mailbox.bound) m_pushToken.clear();
        if (token == m_pushToken && mailbox.bound == m_uid)
          for (const auto& mail : mailbox.mail)
            if (m_mailSent.insert(mail.id).second)
              send({{"type", "push"}, {"id", mail.id}, {"message", mail.data}});
        stepDone();
      });
}

void DeviceSocket::deliver(const std::vector<DocumentStorage::Change>& changes) {
  if (changes.empty()) return;
  m_waitingChanges.insert(m_waitingChanges.end(), changes.begin(), changes.end());
  if (m_deliveryQueued) return;
  m_deliveryQueued = true;
  enqueue({[this] { deliverWaitingChanges(); }, false});
}

void DeviceSocket::deliverWaitingChanges() {
  m_deliveryQueued = false;
  const auto changes = std::exchange(m_waitingChanges, {});
  const long long version = changes.back().version;
  // A document listener's document is the last change to it; a query reads again. A
  // listener whose answer is as new as these changes already has them.
  std::vector<std::pair<long long, const DocumentStorage::Change*>> documents;
  std::vector<long long> queries;
  for (auto& [target, listener] : m_listeners) {
    if (listener.version >= version) continue;
    const DocumentStorage::Change* last = nullptr;
    bool queryAffected = false;
    for (const auto& change : changes) {
      if (change.collection != listener.collection || change.version <= listener.version) continue;
      if (!listener.isQuery) {
        if (change.id == listener.id) last = &change;
      } else if (mayAlterAnswer(listener.query, listener.lastIds, change)) {
        queryAffected = true;
        break;
      }
    }
    if (last) documents.emplace_back(target, last);
    if (queryAffected && mayReadAgain(listener, target)) queries.push_back(target);
  }
  if ((documents.empty() && queries.empty()) || !identityStillValid()) return stepDone();
  for (const auto& [target, change] : documents)
    if (auto found = m_listeners.find(target); found != m_listeners.end())
      refreshFrom(target, found->second, *change, version);
  if (queries.empty()) return stepDone();
  refresh(std::move(queries), false);
}

void DeviceSocket::resync() {
  if (m_resyncQueued) return;
  m_resyncQueued = true;
  enqueue({[this] {
             m_resyncQueued = false;
             if (m_listeners.empty() || !identityStillValid()) return stepDone();
             std::vector<long long> targets;
             for (auto& [target, listener] : m_listeners)
               if (mayReadAgain(listener, target)) targets.push_back(target);
             if (targets.empty()) return stepDone();
             refresh(std::move(targets), false);
           },
           false});
}

qint64 DeviceSocket::rereadDelay(const Listener& listener) const {
  if (listener.digest.isEmpty()) return 0;
  return listener.readAtMs + m_server.m_options.largeAnswerRereadMs - m_clock.elapsed();
}

bool DeviceSocket::mayReadAgain(Listener& listener, long long target) {
  // A device taking its pages is never cut off: the answer is read again after its last.
  if (listener.heldPages.empty() && rereadDelay(listener) <= 0) return true;
  listener.stale = true;
  if (listener.heldPages.empty()) scheduleReread(target);
  return false;
}

void DeviceSocket::scheduleReread(long long target) {
  const auto found = m_listeners.find(target);
  if (found == m_listeners.end() || found->second.rereadScheduled) return;
  found->second.rereadScheduled = true;
  const qint64 delay = std::max<qint64>(0, rereadDelay(found->second));
  const long long identity = m_identity;
  QTimer::singleShot(delay, this, [this, target, identity] {
    const auto listener = m_listeners.find(target);
    if (identity != m_identity || listener == m_listeners.end()) return;
    listener->second.rereadScheduled = false;
    // Pages still held: the device's last page schedules the read.
    if (!listener->second.stale || !listener->second.heldPages.empty()) return;
    if (rereadDelay(listener->second) > 0) return scheduleReread(target);
    enqueue({[this, target] {
               const auto again = m_listeners.find(target);
               if (again == m_listeners.end() || !again->second.stale || !identityStillValid())
                 return stepDone();
               refresh({target}, false);
             },
             false});
  });
}

void DeviceSocket::refreshFrom(long long target, Listener& listener,
                               const DocumentStorage::Change& change, long long version) {
  // Unreadable content takes the read's way, which names the loss.
  if (change.data && change.data->is_discarded()) {
    listener.version = -1;
    return resync();
  }
  // The same rules as a read, on the document the change log already brought.
  if (!DocumentAccessRules::canRead(m_uid, change.collection, change.id, change.data)) {
    const DocumentStoreError error = permissionDeniedError();
    sendError(error.code(), error.what(), target);
    m_listeners.erase(target);
    return;
  }
  listener.version = version;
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
