#include "platform/document_store/remote_document_store.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QNetworkAccessManager>
#include <algorithm>

#include "packages/core/cloud_request.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_write_ticket.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr const char* kRemoteOfflineMessage =
    "Failed to get document because the client is offline.";
constexpr const char* kServerErrorMessage = "The cloud server reported an error.";
constexpr const char* kUnhandledAnswerMessage =
    "Closed the connection after a cloud server answer that cannot be handled.";
constexpr const char* kAckTimeoutMessage =
    "Closed the connection after the cloud server left a write unanswered.";
// How long a write the server was too busy for waits before it is sent again.
constexpr int kBusyRetryMs = 1000;
// The most a batch of writes holds, well under the server's message limit; a larger write goes
// alone.
constexpr size_t kWriteBatchBytes = 512 * 1024;
// How long a signed-out read may take, from sending to the whole answer.
constexpr std::chrono::milliseconds kSignedOutReadTimeout{10000};
// The longest a read waits for a socket being made; the socket's own hello wait is as long.
constexpr std::chrono::milliseconds kConnectionWait{10000};

DocumentStoreError remoteErrorOf(const ordered_json& error) {
  if (!error.is_object()) return DocumentStoreError(DocumentStoreError::kUnavailable, "");
  return DocumentStoreError(error.value("code", std::string(DocumentStoreError::kUnavailable)),
                            error.value("message", ""));
}

// Answers worth trying again later rather than failing the write.
bool isTransient(const std::string& code) {
  return code == DocumentStoreError::kUnavailable || code == "too-many-requests" ||
         code == "unauthenticated";
}

}  // namespace

// A listener as the server knows it.
struct RemoteDocumentStore::ServerListener : Listener {
  /// Its target on the current connection; 0 while not listening there.
  long long target = 0;
  /// A snapshot arrived on the current connection.
  bool synced = false;
};

RemoteDocumentStore::ServerListener& RemoteDocumentStore::onServer(Listener& listener) {
  return static_cast<ServerListener&>(listener);
}

const RemoteDocumentStore::ServerListener& RemoteDocumentStore::onServer(const Listener& listener) {
  return static_cast<const ServerListener&>(listener);
}

// A one-off read: a listener ended by its first answer.
struct RemoteDocumentStore::Read {
  bool isQuery = false;
  std::string collection;
  std::string id;
  std::set<std::string> ids;
  std::shared_ptr<DocumentWriteTicket> ticket = std::make_shared<DocumentWriteTicket>();
};

RemoteDocumentStore::RemoteDocumentStore(Options options, QObject* parent)
    : ClientDocumentStore(parent),
      m_currentUid(std::move(options.currentUid)),
      m_server(options.server),
      m_firstRetryMs(options.firstRetryMs),
      m_maxRetryMs(options.maxRetryMs),
      m_ackTimeoutMs(options.ackTimeoutMs),
      m_network(std::make_unique<QNetworkAccessManager>()) {
  m_client = std::make_unique<DocumentClientState>(options.clientDatabasePath, m_currentUid);
  m_connection = std::make_unique<RemoteDeviceConnection>(
      RemoteDeviceConnection::Options{.server = options.server,
                                      .currentUid = m_currentUid,
                                      .idToken = std::move(options.idToken),
                                      .clientId = m_client->clientId(),
                                      .pushToken = std::move(options.pushToken),
                                      .firstRetryMs = options.firstRetryMs,
                                      .maxRetryMs = options.maxRetryMs});
  connect(m_connection.get(), &RemoteDeviceConnection::ready, this,
          &RemoteDocumentStore::connectionReady);
  connect(m_connection.get(), &RemoteDeviceConnection::stateChanged, this,
          &RemoteDocumentStore::connectionChanged);
  connect(m_connection.get(), &RemoteDeviceConnection::received, this,
          &RemoteDocumentStore::received);
  m_writeRetry.setSingleShot(true);
  connect(&m_writeRetry, &QTimer::timeout, this, &RemoteDocumentStore::sendNextWrite);
  m_ackTimeout.setSingleShot(true);
  connect(&m_ackTimeout, &QTimer::timeout, this, [this] {
    // An answer lost on the way holds the queue while pings still pass: ask again.
    m_connection->protocolError(kAckTimeoutMessage);
  });
}

RemoteDocumentStore::~RemoteDocumentStore() {
  closeListeners();
  m_connection->disconnect(this);
}

std::optional<UntrustedCertificate> RemoteDocumentStore::untrustedServer() const {
  return m_untrusted ? m_untrusted : m_connection->untrusted();
}

bool RemoteDocumentStore::online() const { return !m_connection->unreachable(); }

bool RemoteDocumentStore::connected() const {
  if (m_connection->state() != RemoteDeviceConnection::State::online) return false;
  if (m_connection->uid() == m_client->uid()) return true;
  // Another user signed in: the socket follows at once rather than at its next check.
  QMetaObject::invokeMethod(m_connection.get(), &RemoteDeviceConnection::reconnect,
                            Qt::QueuedConnection);
  return false;
}

QCoro::Task<bool> RemoteDocumentStore::connectedSoon() {
  const std::weak_ptr<bool> alive = m_alive;
  const auto deadline = std::chrono::steady_clock::now() + kConnectionWait;
  while (!connected()) {
    if (!m_client->uid() || m_connection->unreachable()) co_return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) co_return false;
    co_await qCoro(m_connection.get(), &RemoteDeviceConnection::stateChanged, left);
    if (alive.expired()) co_return false;
  }
  co_return true;
}

void RemoteDocumentStore::connectionReady() {
  m_inFlight.clear();
  m_ackTimeout.stop();
  for (const auto& listener : m_listeners)
    if (listener->active) listenOnServer(*listener);
  sendNextWrite();
}

void RemoteDocumentStore::connectionChanged() {
  if (connected()) return;
  // Whatever the old socket was asked is asked again, or answered from the cache.
  m_inFlight.clear();
  m_ackTimeout.stop();
  m_pages.clear();
  auto reads = std::exchange(m_reads, {});
  for (auto& [target, read] : reads)
    read->ticket->finish(
        DocumentStoreError(DocumentStoreError::kUnavailable, kRemoteOfflineMessage));
  for (auto& listener : m_listeners) {
    onServer(*listener).target = 0;
    onServer(*listener).synced = false;
    listener->primed = listener->active;
  }
  scheduleNotify();
}

void RemoteDocumentStore::listenOnServer(Listener& listener) {
  auto& served = onServer(listener);
  served.target = m_nextTarget++;
  served.synced = false;
  ordered_json message = {{"type", "listen"}, {"target", served.target}};
  if (listener.isQuery) {
    message["query"] = listener.query.toJson();
  } else {
    message["collection"] = listener.collection;
    message["id"] = listener.id;
  }
  m_connection->send(message);
}

std::shared_ptr<RemoteDocumentStore::Read> RemoteDocumentStore::startRead(
    bool isQuery, const std::string& collection, const std::string& id,
    const DocumentQuery& query) {
  auto read = std::make_shared<Read>();
  read->isQuery = isQuery;
  read->collection = collection;
  read->id = id;
  const long long target = m_nextTarget++;
  ordered_json message = {{"type", "listen"}, {"target", target}};
  if (isQuery)
    message["query"] = query.toJson();
  else
    message.update({{"collection", collection}, {"id", id}});
  m_reads[target] = read;
  m_connection->send(message);
  return read;
}

void RemoteDocumentStore::received(const ordered_json& message) {
  try {
    const std::string type = message.value("type", "");
    if (type == "snapshot") {
      answerSnapshot(message.at("target").get<long long>(), message);
    } else if (type == "page") {
      answerPage(message.at("target").get<long long>(), message);
    } else if (type == "ack") {
      answerWrite(message);
    } else if (type == "error") {
      const auto error = remoteErrorOf(message);
      if (const auto target = message.find("target"); target != message.end()) {
        answerError(target->get<long long>(), error);
        return;
      }
      VellLogger::warning<RemoteDocumentStore>(kServerErrorMessage,
                                               {.data = ordered_json{{"code", error.code()}}});
      // Something the server was asked went unanswered: ask everything again, after the
      // back-off, as a busy server tells every device at once.
      if (error.code() == DocumentStoreError::kUnavailable) m_connection->retryLater();
    }
  } catch (const nlohmann::json::exception&) {
    // Left unread, it could hold the queue for good: a new socket asks again.
    m_connection->protocolError(kUnhandledAnswerMessage);
  }
}

std::set<std::string> RemoteDocumentStore::cacheSnapshot(const std::string& collection,
                                                         const std::string& id, bool isQuery,
                                                         const ordered_json& message) {
  DocumentClientState::CacheRows rows;
  std::set<std::string> ids;
  if (!isQuery) {
    const bool exists = message.value("exists", false);
    rows.emplace_back(id, CachedDocument{exists, exists ? message.at("data") : ordered_json()});
  } else {
    for (const auto& doc : message.at("docs")) {
      const std::string docId = doc.at("id").get<std::string>();
      ids.insert(docId);
      rows.emplace_back(docId, CachedDocument{true, doc.at("data")});
    }
  }
  m_client->cacheDocuments(collection, std::move(rows));
  scheduleNotify();
  return ids;
}

bool RemoteDocumentStore::awaited(long long target) const {
  if (m_reads.count(target)) return true;
  return std::any_of(m_listeners.begin(), m_listeners.end(), [&](const auto& listener) {
    return listener->active && onServer(*listener).target == target;
  });
}

void RemoteDocumentStore::answerSnapshot(long long target, const ordered_json& message) {
  // A first page starts the answer afresh, whatever pages of an earlier one came.
  m_pages.erase(target);
  if (!message.contains("nextPageToken")) return answerWhole(target, message);
  if (!awaited(target)) return;
  m_pages[target] = message.at("docs");
  followPages(target, message);
}

void RemoteDocumentStore::answerPage(long long target, const ordered_json& message) {
  // A page of an answer read again since, or no longer awaited, is left.
  const auto found = m_pages.find(target);
  if (found == m_pages.end() || !awaited(target)) return;
  for (const auto& doc : message.at("docs")) found->second.push_back(doc);
  followPages(target, message);
}

void RemoteDocumentStore::followPages(long long target, const ordered_json& message) {
  if (const auto next = message.find("nextPageToken"); next != message.end()) {
    m_connection->send(
        {{"type", "page"}, {"target", target}, {"pageToken", next->get<std::string>()}});
    return;
  }
  const ordered_json whole = {{"docs", std::move(m_pages.at(target))}};
  m_pages.erase(target);
  answerWhole(target, whole);
}

void RemoteDocumentStore::answerWhole(long long target, const ordered_json& message) {
  if (const auto found = m_reads.find(target); found != m_reads.end()) {
    auto read = found->second;
    m_reads.erase(found);
    m_connection->send({{"type", "unlisten"}, {"target", target}});
    read->ids = cacheSnapshot(read->collection, read->id, read->isQuery, message);
    read->ticket->finish(std::nullopt);
    return;
  }
  for (const auto& listener : m_listeners) {
    if (!listener->active || onServer(*listener).target != target) continue;
    auto ids = cacheSnapshot(listener->collection, listener->id, listener->isQuery, message);
    if (listener->isQuery) {
      listener->serverIds = std::move(ids);
      listener->serverAnswered = true;
    }
    onServer(*listener).synced = true;
    listener->primed = true;
    return;
  }
}

void RemoteDocumentStore::answerError(long long target, const DocumentStoreError& error) {
  m_pages.erase(target);
  if (const auto found = m_reads.find(target); found != m_reads.end()) {
    auto read = found->second;
    m_reads.erase(found);
    read->ticket->finish(error);
    return;
  }
  for (const auto& listener : m_listeners)
    if (listener->active && onServer(*listener).target == target) {
      fail(*listener, error);
      return;
    }
}

void RemoteDocumentStore::answerWrite(const ordered_json& message) {
  const qint64 sequence = message.at("sequence").get<qint64>();
  // An answer to a socket given up on, or to a batch that failed before it.
  if (m_inFlight.empty() || sequence != m_inFlight.front()) return;
  m_inFlight.pop_front();
  // Each answer shows the server at work on the batch.
  if (m_inFlight.empty())
    m_ackTimeout.stop();
  else
    m_ackTimeout.start(m_ackTimeoutMs);
  if (!m_client->pendingWrite(sequence)) {
    sendNextWrite();
    return;
  }
  std::optional<DocumentStoreError> error;
  if (const auto e = message.find("error"); e != message.end()) error = remoteErrorOf(*e);
  if (error && isTransient(error->code())) {
    // Not applied, and neither is what came after it in the batch (the server holds a
    // queue's later writes with one it could not apply): all go again, still first.
    m_inFlight.clear();
    m_ackTimeout.stop();
    m_writeRetry.start(kBusyRetryMs);
    return;
  }
  std::optional<CachedDocument> document;
  if (!error) {
    const bool exists = message.value("exists", false);
    document = CachedDocument{exists, exists ? message.at("data") : ordered_json()};
  }
  const PendingWrite write = m_client->acknowledge(sequence, document);
  if (document) followAnsweredWrite(write.collection, write.id, &*document);
  // A refused write leaves the server's copy, which this client may never have read.
  if (error && !m_client->knows(write.collection, write.id))
    startRead(false, write.collection, write.id, DocumentQuery());
  scheduleNotify();
  // Finished from the event loop, so the awaiting code never runs inside this call.
  QMetaObject::invokeMethod(
      write.ticket.get(), [ticket = write.ticket, error] { ticket->finish(error); },
      Qt::QueuedConnection);
  sendNextWrite();
}

std::shared_ptr<DocumentWriteTicket> RemoteDocumentStore::enqueue(PendingWrite write) {
  // Nobody signed in may write anything: the server would refuse it, and never hears it.
  if (!m_client->uid()) throw permissionDeniedError();
  auto ticket = m_client->enqueue(std::move(write));
  scheduleNotify();
  sendNextWrite();
  return ticket;
}

void RemoteDocumentStore::sendNextWrite() {
  // A batch at a time, in order: the server takes a sequence at or below its mark for a
  // replay, so a later write must never overtake one that failed. It applies a batch in one
  // go and holds a queue's later writes with one it could not apply.
  if (!connected() || !m_inFlight.empty() || m_writeRetry.isActive()) return;
  const int batch = m_connection->writeBatch();
  const auto next = m_client->nextOwnWrites(size_t(batch));
  if (next.empty()) return;
  if (batch == 1) {
    m_inFlight.push_back(next.front()->sequence);
    m_connection->send({{"type", "write"},
                        {"clientId", next.front()->clientId},
                        {"sequence", next.front()->sequence},
                        {"write", next.front()->toJson()}});
    m_ackTimeout.start(m_ackTimeoutMs);
    return;
  }
  ordered_json writes = ordered_json::array();
  size_t bytes = 0;
  for (const PendingWrite* write : next) {
    // One queue per batch: the server holds only a queue's own later writes.
    if (write->clientId != next.front()->clientId) break;
    ordered_json entry = {
        {"clientId", write->clientId}, {"sequence", write->sequence}, {"write", write->toJson()}};
    bytes += entry.dump().size();
    if (!writes.empty() && bytes > kWriteBatchBytes) break;
    writes.push_back(std::move(entry));
    m_inFlight.push_back(write->sequence);
  }
  m_connection->send({{"type", "writes"}, {"writes", std::move(writes)}});
  m_ackTimeout.start(m_ackTimeoutMs);
}

QCoro::Task<bool> RemoteDocumentStore::fetchSignedOut(std::string collection, std::string id) {
  QNetworkRequest request = cloudRequest(cloudEndpoint(m_server, "/v1/documents/get"));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  const ordered_json body = {{"collection", collection}, {"id", id}};
  const std::weak_ptr<bool> alive = m_alive;
  auto posting = postToCloud(*m_network, request, QByteArray::fromStdString(body.dump()),
                             kSignedOutReadTimeout);
  const CloudReply reply = co_await std::move(posting);
  if (alive.expired()) co_return false;
  m_untrusted = reply.untrusted;
  if (reply.status == 0 || reply.status >= 500) co_return false;
  if (!reply.ok()) throw remoteErrorOf(reply.body.value("error", ordered_json()));
  if (!reply.body.is_object()) co_return false;
  cacheSnapshot(collection, id, false, reply.body);
  co_return true;
}

QCoro::Task<void> RemoteDocumentStore::primeSignedOut(std::weak_ptr<Listener> weak) {
  const std::weak_ptr<bool> alive = m_alive;
  int delayMs = m_firstRetryMs;
  while (true) {
    std::string collection;
    std::string id;
    {
      const auto listener = weak.lock();
      if (alive.expired() || !listener || !listener->active || m_client->uid()) co_return;
      collection = listener->collection;
      id = listener->id;
    }
    bool fetched = false;
    std::optional<DocumentStoreError> refused;
    try {
      auto fetching = fetchSignedOut(collection, id);
      fetched = co_await std::move(fetching);
    } catch (const DocumentStoreError& error) {
      refused = error;
    }
    if (alive.expired() || fetched) co_return;
    if (refused) {
      if (const auto listener = weak.lock(); listener && listener->active)
        fail(*listener, *refused);
      co_return;
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    delayMs = std::min(delayMs * 2, m_maxRetryMs);
  }
}

QCoro::Task<bool> RemoteDocumentStore::answered(std::shared_ptr<Read> read, Source source) {
  try {
    co_await DocumentWriteTicket::wait(read->ticket);
  } catch (const DocumentStoreError& error) {
    if (error.code() != DocumentStoreError::kUnavailable || source == Source::server) throw;
    co_return false;
  }
  co_return true;
}

QCoro::Task<DocumentSnapshot> RemoteDocumentStore::get(std::string collection, std::string id,
                                                       Source source) {
  validatePath(collection, id);
  if (!m_client->uid()) {
    auto fetching = fetchSignedOut(collection, id);
    const bool fetched = co_await std::move(fetching);
    if (fetched) co_return m_client->localDocument(collection, id, false);
  }
  auto settling = connectedSoon();
  const bool reachable = co_await std::move(settling);
  if (reachable) {
    auto reading = answered(startRead(false, collection, id, DocumentQuery()), source);
    const bool fromServer = co_await std::move(reading);
    if (fromServer) co_return m_client->localDocument(collection, id, false);
  }
  // This client's own pending writes are readable offline too, once they say whether the
  // document exists: an update over a document never read says nothing.
  if (source == Source::server ||
      (!m_client->knows(collection, id) && !m_client->pendingWritesSettle(collection, id)))
    throw DocumentStoreError(DocumentStoreError::kUnavailable, kRemoteOfflineMessage);
  co_return m_client->localDocument(collection, id, true);
}

QCoro::Task<QuerySnapshot> RemoteDocumentStore::getQuery(DocumentQuery query, Source source) {
  validatePath(query.collection, "query");
  auto settling = connectedSoon();
  const bool reachable = co_await std::move(settling);
  if (reachable) {
    auto read = startRead(true, query.collection, "", query);
    auto reading = answered(read, source);
    const bool fromServer = co_await std::move(reading);
    if (fromServer) co_return m_client->localQuery(query, read->ids, false);
  }
  if (source == Source::server)
    throw DocumentStoreError(DocumentStoreError::kUnavailable, kRemoteOfflineMessage);
  co_return m_client->localQuery(query, m_client->cachedIds(query.collection), true);
}

std::shared_ptr<ClientDocumentStore::Listener> RemoteDocumentStore::newListener() const {
  return std::make_shared<ServerListener>();
}

void RemoteDocumentStore::startListening(const std::shared_ptr<Listener>& listener) {
  if (connected()) {
    listenOnServer(*listener);
    return;
  }
  // Offline the cache answers at once; the server's answer follows when it is back.
  listener->primed = true;
  scheduleNotify();
  if (!m_client->uid() && !listener->isQuery) startDetached(primeSignedOut(listener));
}

void RemoteDocumentStore::stopListening(Listener& listener) {
  if (const long long target = onServer(listener).target; target != 0) {
    m_pages.erase(target);
    m_connection->send({{"type", "unlisten"}, {"target", target}});
  }
}

bool RemoteDocumentStore::fromCache(const Listener& listener) const {
  return !connected() || !onServer(listener).synced;
}

void RemoteDocumentStore::fail(Listener& listener, const DocumentStoreError& error) {
  m_pages.erase(onServer(listener).target);
  onServer(listener).target = 0;
  ClientDocumentStore::fail(listener, error);
}

void RemoteDocumentStore::disableNetwork() { m_connection->setEnabled(false); }

void RemoteDocumentStore::enableNetwork() { m_connection->setEnabled(true); }

}  // namespace meridale
