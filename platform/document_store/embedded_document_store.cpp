#include "platform/document_store/embedded_document_store.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include "platform/document_store/document_access_rules.h"
#include "platform/document_store/document_data.h"
#include "platform/document_store/document_write_ticket.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

Q_LOGGING_CATEGORY(lcDocumentStore, "EmbeddedDocumentStore")

using nlohmann::ordered_json;

namespace {

constexpr const char* kPermissionDeniedMessage = "Missing or insufficient permissions.";
constexpr const char* kOfflineMessage = "Failed to get document because the client is offline.";
constexpr const char* kPollFailedMessage = "Could not look for changes of other clients.";

DocumentStoreError permissionDenied() {
  return {DocumentStoreError::kPermissionDenied, kPermissionDeniedMessage};
}

[[noreturn]] void throwDatabaseError(const std::string& message) {
  throw DocumentStoreError(DocumentStoreError::kUnavailable,
                           "The document database failed: " + message);
}

// A JSON path for SQLite's JSON functions, or none when the field name cannot be quoted
// plainly (the query then filters in C++ only).
std::optional<std::string> jsonPathFor(const std::string& field) {
  if (field.find_first_of("\"\\") != std::string::npos) return std::nullopt;
  return "$.\"" + field + "\"";
}

}  // namespace

struct EmbeddedDocumentStore::Listener {
  bool active = true;
  bool primed = false;
  bool isQuery = false;
  std::string collection;
  std::string id;
  DocumentQuery query;
  /// The query's matching ids as the server last answered.
  std::set<std::string> serverIds;
  bool serverAnswered = false;
  MetadataChanges changes = MetadataChanges::include;
  DocumentCallback onDocument;
  QueryCallback onQuery;
  ErrorCallback onError;
  bool delivered = false;
  DocumentSnapshot lastDocument;
  QuerySnapshot lastQuery;
};

EmbeddedDocumentStore::EmbeddedDocumentStore(Options options, QObject* parent)
    : QObject(parent),
      m_databasePath(options.databasePath),
      m_currentUid(std::move(options.currentUid)) {
  if (m_databasePath.isEmpty())
    m_databasePath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                     "/cloud/documents.sqlite";
  openDatabase();
  m_dataVersion = dataVersion();
  connect(&m_pollTimer, &QTimer::timeout, this, &EmbeddedDocumentStore::poll);
  m_pollTimer.start(std::max(1, options.pollIntervalMs));
}

EmbeddedDocumentStore::~EmbeddedDocumentStore() {
  *m_alive = false;
  for (auto& listener : m_listeners) listener->active = false;
}

void EmbeddedDocumentStore::openDatabase() {
  QDir().mkpath(QFileInfo(m_databasePath).absolutePath());
  m_db = std::make_unique<SqliteDatabase>(m_databasePath, throwDatabaseError);
  m_db->exec("PRAGMA synchronous=NORMAL");
  m_db->exec(
      "CREATE TABLE IF NOT EXISTS documents ("
      " collection TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,"
      " PRIMARY KEY (collection, id)) WITHOUT ROWID");
}

qint64 EmbeddedDocumentStore::dataVersion() {
  SqliteStatement statement(*m_db, "PRAGMA data_version");
  return statement.step() ? statement.integer(0) : 0;
}

std::optional<std::string> EmbeddedDocumentStore::uid() const {
  return m_currentUid ? m_currentUid() : std::nullopt;
}

std::optional<DocumentStoreError> EmbeddedDocumentStore::refusalFor(const std::string& collection,
                                                                    const std::string& id) const {
  auto found = m_refusals.find(collection + "/" + id);
  if (found == m_refusals.end()) found = m_refusals.find(collection);
  if (found == m_refusals.end()) return std::nullopt;
  const std::string& code = found->second;
  return DocumentStoreError(code, code == DocumentStoreError::kPermissionDenied
                                      ? kPermissionDeniedMessage
                                      : "The server refused the request (" + code + ").");
}

std::optional<ordered_json> EmbeddedDocumentStore::readRow(const std::string& collection,
                                                           const std::string& id) {
  SqliteStatement statement(*m_db, "SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
  statement.bind(1, collection);
  statement.bind(2, id);
  if (!statement.step()) return std::nullopt;
  return ordered_json::parse(statement.text(0));
}

EmbeddedDocumentStore::CachedDocument EmbeddedDocumentStore::serverRead(
    const std::string& collection, const std::string& id) {
  if (auto refusal = refusalFor(collection, id)) throw *refusal;
  auto row = readRow(collection, id);
  if (!DocumentAccessRules::canRead(uid(), collection, id, row)) throw permissionDenied();
  CachedDocument document;
  document.exists = row.has_value();
  if (row) document.data = std::move(*row);
  m_cache[collection][id] = document;
  return document;
}

std::vector<std::pair<std::string, ordered_json>> EmbeddedDocumentStore::serverQuery(
    const DocumentQuery& query) {
  if (auto refusal = refusalFor(query.collection, "")) throw *refusal;
  // Plain text filters narrow the rows in SQL; every filter is then checked exactly.
  std::string sql = "SELECT id, data FROM documents WHERE collection = ?1";
  std::vector<std::string> values{query.collection};
  for (const auto& filter : query.filters) {
    const auto path = jsonPathFor(filter.field);
    if (!path || !filter.value.is_string()) continue;
    const std::string pathIndex = std::to_string(values.size() + 1);
    const std::string valueIndex = std::to_string(values.size() + 2);
    if (filter.op == QueryFilter::Op::arrayContains)
      sql += " AND EXISTS (SELECT 1 FROM json_each(data, ?" + pathIndex +
             ") WHERE json_each.value = ?" + valueIndex + ")";
    else if (filter.op == QueryFilter::Op::equal)
      sql += " AND json_extract(data, ?" + pathIndex + ") = ?" + valueIndex;
    else
      continue;
    values.push_back(*path);
    values.push_back(filter.value.get<std::string>());
  }
  SqliteStatement statement(*m_db, sql);
  for (size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);

  const auto user = uid();
  std::vector<std::pair<std::string, ordered_json>> rows;
  auto& cached = m_cache[query.collection];
  while (statement.step()) {
    std::string id = statement.text(0);
    auto data = ordered_json::parse(statement.text(1));
    if (!matchesQuery(data, query)) continue;
    // The cloud refuses a query that could return a document the user may not read.
    if (!DocumentAccessRules::canRead(user, query.collection, id, data)) throw permissionDenied();
    cached[id] = CachedDocument{true, data};
    rows.emplace_back(std::move(id), std::move(data));
  }
  return rows;
}

std::optional<DocumentStoreError> EmbeddedDocumentStore::serverApply(const PendingWrite& write) {
  if (auto refusal = refusalFor(write.collection, write.id)) return refusal;
  const auto user = uid();
  std::optional<DocumentStoreError> error;
  m_db->transaction([&] {
    auto existing = readRow(write.collection, write.id);
    ordered_json result = existing ? *existing : ordered_json::object();
    switch (write.kind) {
      case PendingWrite::Kind::set:
        result = write.data;
        break;
      case PendingWrite::Kind::merge:
        mergeDocumentData(result, write.data);
        break;
      case PendingWrite::Kind::update:
        for (const auto& u : write.updates) applyFieldUpdate(result, u);
        break;
      case PendingWrite::Kind::remove:
        break;
    }
    if (write.kind == PendingWrite::Kind::remove) {
      if (!DocumentAccessRules::canDelete(user, write.collection, write.id, existing))
        error = permissionDenied();
    } else if (!DocumentAccessRules::canWrite(user, write.collection, write.id, existing, result)) {
      error = permissionDenied();
    } else if (write.kind == PendingWrite::Kind::update && !existing) {
      error = DocumentStoreError(DocumentStoreError::kNotFound,
                                 "No document to update: " + write.collection + "/" + write.id);
    }

    if (!error) {
      if (write.kind == PendingWrite::Kind::remove) {
        SqliteStatement statement(*m_db, "DELETE FROM documents WHERE collection = ?1 AND id = ?2");
        statement.bind(1, write.collection);
        statement.bind(2, write.id);
        statement.step();
        m_cache[write.collection][write.id] = CachedDocument{};
      } else {
        SqliteStatement statement(*m_db,
                                  "INSERT OR REPLACE INTO documents (collection, id, data)"
                                  " VALUES (?1, ?2, ?3)");
        statement.bind(1, write.collection);
        statement.bind(2, write.id);
        statement.bind(3, result.dump());
        statement.step();
        m_cache[write.collection][write.id] = CachedDocument{true, result};
      }
    }
  });
  return error;
}

std::shared_ptr<DocumentWriteTicket> EmbeddedDocumentStore::enqueue(PendingWrite write) {
  write.ticket = std::make_shared<DocumentWriteTicket>();
  auto ticket = write.ticket;
  m_pending.push_back(std::move(write));
  scheduleNotify();
  scheduleApply();
  return ticket;
}

void EmbeddedDocumentStore::scheduleApply() {
  if (m_applyScheduled || m_pending.empty() || !online()) return;
  m_applyScheduled = true;
  QTimer::singleShot(m_ackDelayMs, this, [this] {
    m_applyScheduled = false;
    applyNextWrite();
    scheduleApply();
  });
}

void EmbeddedDocumentStore::applyNextWrite() {
  if (m_pending.empty() || !online()) return;
  PendingWrite write = std::move(m_pending.front());
  m_pending.pop_front();
  std::optional<DocumentStoreError> error;
  try {
    error = serverApply(write);
  } catch (const DocumentStoreError& failure) {
    error = failure;
  } catch (const std::exception& failure) {
    error = DocumentStoreError(DocumentStoreError::kUnavailable, failure.what());
  }
  if (error) {
    // The local copy goes back to what the server holds.
    try {
      serverRead(write.collection, write.id);
    } catch (const DocumentStoreError&) {
    }
  }
  const auto& stored = m_cache[write.collection][write.id];
  for (auto& listener : m_listeners) {
    if (!listener->isQuery || listener->query.collection != write.collection) continue;
    if (stored.exists && matchesQuery(stored.data, listener->query))
      listener->serverIds.insert(write.id);
    else
      listener->serverIds.erase(write.id);
  }
  scheduleNotify();
  // Finished from the event loop, so the awaiting code never runs inside this call.
  QMetaObject::invokeMethod(
      write.ticket.get(), [ticket = write.ticket, error] { ticket->finish(error); },
      Qt::QueuedConnection);
}

QCoro::Task<DocumentSnapshot> EmbeddedDocumentStore::get(std::string collection, std::string id,
                                                         Source source) {
  validatePath(collection, id);
  if (online()) {
    serverRead(collection, id);
    scheduleNotify();
    co_return localDocument(collection, id);
  }
  if (source == Source::server || !m_cache[collection].contains(id))
    throw DocumentStoreError(DocumentStoreError::kUnavailable, kOfflineMessage);
  co_return localDocument(collection, id);
}

QCoro::Task<QuerySnapshot> EmbeddedDocumentStore::getQuery(DocumentQuery query, Source source) {
  validatePath(query.collection, "query");
  if (online()) {
    std::set<std::string> ids;
    for (const auto& row : serverQuery(query)) ids.insert(row.first);
    scheduleNotify();
    co_return localQuery(query, ids);
  }
  if (source == Source::server)
    throw DocumentStoreError(DocumentStoreError::kUnavailable, kOfflineMessage);
  co_return localQuery(query, cachedIds(query.collection));
}

QCoro::Task<void> EmbeddedDocumentStore::set(std::string collection, std::string id,
                                             ordered_json data, bool merge) {
  validatePath(collection, id);
  if (!data.is_object())
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument, "Document data must be a map.");
  PendingWrite write;
  write.kind = merge ? PendingWrite::Kind::merge : PendingWrite::Kind::set;
  write.collection = std::move(collection);
  write.id = std::move(id);
  write.data = std::move(data);
  co_await DocumentWriteTicket::wait(enqueue(std::move(write)));
}

QCoro::Task<void> EmbeddedDocumentStore::update(std::string collection, std::string id,
                                                std::vector<FieldUpdate> updates) {
  validatePath(collection, id);
  for (const auto& u : updates) {
    const bool arrayOp =
        u.op == FieldUpdate::Op::arrayUnion || u.op == FieldUpdate::Op::arrayRemove;
    if (u.path.empty() || (arrayOp && !u.value.is_array()))
      throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                               "Invalid field update for " + collection + "/" + id + ".");
  }
  PendingWrite write;
  write.kind = PendingWrite::Kind::update;
  write.collection = std::move(collection);
  write.id = std::move(id);
  write.updates = std::move(updates);
  co_await DocumentWriteTicket::wait(enqueue(std::move(write)));
}

QCoro::Task<void> EmbeddedDocumentStore::remove(std::string collection, std::string id) {
  validatePath(collection, id);
  PendingWrite write;
  write.kind = PendingWrite::Kind::remove;
  write.collection = std::move(collection);
  write.id = std::move(id);
  co_await DocumentWriteTicket::wait(enqueue(std::move(write)));
}

void EmbeddedDocumentStore::applyLocally(const PendingWrite& write, bool& exists,
                                         ordered_json& data) {
  switch (write.kind) {
    case PendingWrite::Kind::set:
      exists = true;
      data = write.data;
      break;
    case PendingWrite::Kind::merge:
      if (!exists) data = ordered_json::object();
      mergeDocumentData(data, write.data);
      exists = true;
      break;
    case PendingWrite::Kind::update:
      // A missing document stays missing until the server answers "not-found".
      if (exists)
        for (const auto& u : write.updates) applyFieldUpdate(data, u);
      break;
    case PendingWrite::Kind::remove:
      exists = false;
      data = nullptr;
      break;
  }
}

DocumentSnapshot EmbeddedDocumentStore::localDocument(const std::string& collection,
                                                      const std::string& id) const {
  DocumentSnapshot snapshot;
  snapshot.collection = collection;
  snapshot.id = id;
  if (auto c = m_cache.find(collection); c != m_cache.end()) {
    if (auto d = c->second.find(id); d != c->second.end() && d->second.exists) {
      snapshot.exists = true;
      snapshot.data = d->second.data;
    }
  }
  for (const auto& write : m_pending) {
    if (write.collection != collection || write.id != id) continue;
    snapshot.metadata.hasPendingWrites = true;
    applyLocally(write, snapshot.exists, snapshot.data);
  }
  snapshot.metadata.isFromCache = !online();
  return snapshot;
}

QuerySnapshot EmbeddedDocumentStore::localQuery(const DocumentQuery& query,
                                                const std::set<std::string>& ids) const {
  std::set<std::string> candidates = ids;
  for (const auto& write : m_pending)
    if (write.collection == query.collection) candidates.insert(write.id);
  QuerySnapshot snapshot;
  for (const auto& id : candidates) {
    DocumentSnapshot document = localDocument(query.collection, id);
    if (!document.exists || !matchesQuery(document.data, query)) continue;
    snapshot.metadata.hasPendingWrites |= document.metadata.hasPendingWrites;
    snapshot.docs.push_back(std::move(document));
  }
  orderAndLimit(snapshot.docs, query);
  snapshot.metadata.isFromCache = !online();
  return snapshot;
}

std::set<std::string> EmbeddedDocumentStore::cachedIds(const std::string& collection) const {
  std::set<std::string> ids;
  if (auto c = m_cache.find(collection); c != m_cache.end())
    for (const auto& [id, document] : c->second)
      if (document.exists) ids.insert(id);
  return ids;
}

ListenerRegistration EmbeddedDocumentStore::listen(std::string collection, std::string id,
                                                   DocumentCallback onNext, ErrorCallback onError,
                                                   MetadataChanges changes) {
  validatePath(collection, id);
  auto listener = std::make_shared<Listener>();
  listener->collection = std::move(collection);
  listener->id = std::move(id);
  listener->changes = changes;
  listener->onDocument = std::move(onNext);
  listener->onError = std::move(onError);
  return registrationFor(listener);
}

ListenerRegistration EmbeddedDocumentStore::listenQuery(DocumentQuery query, QueryCallback onNext,
                                                        ErrorCallback onError,
                                                        MetadataChanges changes) {
  validatePath(query.collection, "query");
  auto listener = std::make_shared<Listener>();
  listener->isQuery = true;
  listener->collection = query.collection;
  listener->query = std::move(query);
  listener->changes = changes;
  listener->onQuery = std::move(onNext);
  listener->onError = std::move(onError);
  return registrationFor(listener);
}

ListenerRegistration EmbeddedDocumentStore::registrationFor(
    const std::shared_ptr<Listener>& listener) {
  m_listeners.push_back(listener);
  QMetaObject::invokeMethod(
      this,
      [this, weak = std::weak_ptr<Listener>(listener)] {
        if (auto l = weak.lock()) prime(l);
      },
      Qt::QueuedConnection);
  return ListenerRegistration([weak = std::weak_ptr<Listener>(listener)] {
    if (auto l = weak.lock()) l->active = false;
  });
}

void EmbeddedDocumentStore::prime(const std::shared_ptr<Listener>& listener) {
  if (!listener->active || listener->primed) return;
  if (online()) {
    try {
      refreshFromServer(*listener);
    } catch (const DocumentStoreError& error) {
      fail(*listener, error);
      return;
    }
  }
  listener->primed = true;
  deliver(*listener);
}

void EmbeddedDocumentStore::refreshFromServer(Listener& listener) {
  if (!listener.isQuery) {
    serverRead(listener.collection, listener.id);
    return;
  }
  std::set<std::string> ids;
  for (const auto& row : serverQuery(listener.query)) ids.insert(row.first);
  listener.serverIds = std::move(ids);
  listener.serverAnswered = true;
}

void EmbeddedDocumentStore::refreshAllListeners() {
  const auto listeners = m_listeners;
  for (const auto& listener : listeners) {
    if (!listener->active) continue;
    if (!listener->primed) {
      prime(listener);
      continue;
    }
    try {
      refreshFromServer(*listener);
    } catch (const DocumentStoreError& error) {
      fail(*listener, error);
    }
  }
  scheduleNotify();
}

void EmbeddedDocumentStore::deliver(Listener& listener) {
  if (!listener.active) return;
  const bool metadataCounts = listener.changes == MetadataChanges::include;
  if (!listener.isQuery) {
    DocumentSnapshot snapshot = localDocument(listener.collection, listener.id);
    if (listener.delivered) {
      const auto& last = listener.lastDocument;
      const bool same = last.exists == snapshot.exists &&
                        sameDocumentData(last.data, snapshot.data) &&
                        (!metadataCounts || last.metadata == snapshot.metadata);
      if (same) return;
    }
    listener.delivered = true;
    listener.lastDocument = snapshot;
    listener.onDocument(snapshot);
    return;
  }
  QuerySnapshot snapshot =
      localQuery(listener.query,
                 listener.serverAnswered ? listener.serverIds : cachedIds(listener.collection));
  if (listener.delivered) {
    const auto& last = listener.lastQuery;
    bool same = last.docs.size() == snapshot.docs.size() &&
                (!metadataCounts || last.metadata == snapshot.metadata);
    for (size_t i = 0; same && i < snapshot.docs.size(); ++i) {
      const auto& a = last.docs[i];
      const auto& b = snapshot.docs[i];
      same = a.id == b.id && sameDocumentData(a.data, b.data) &&
             (!metadataCounts || a.metadata == b.metadata);
    }
    if (same) return;
  }
  listener.delivered = true;
  listener.lastQuery = snapshot;
  listener.onQuery(snapshot);
}

void EmbeddedDocumentStore::fail(Listener& listener, const DocumentStoreError& error) {
  listener.active = false;
  if (listener.onError) listener.onError(error);
}

void EmbeddedDocumentStore::scheduleNotify() {
  if (m_notifyScheduled) return;
  m_notifyScheduled = true;
  QMetaObject::invokeMethod(this, &EmbeddedDocumentStore::notifyAll, Qt::QueuedConnection);
}

void EmbeddedDocumentStore::notifyAll() {
  m_notifyScheduled = false;
  std::erase_if(m_listeners, [](const auto& l) { return !l->active; });
  const auto listeners = m_listeners;
  const std::weak_ptr<bool> alive = m_alive;
  for (const auto& listener : listeners) {
    // A callback may delete this store.
    if (alive.expired() || !*alive.lock()) return;
    if (listener->active && listener->primed) deliver(*listener);
  }
}

void EmbeddedDocumentStore::poll() {
  if (!online()) return;
  try {
    const qint64 version = dataVersion();
    if (version == m_dataVersion) return;
    m_dataVersion = version;
    refreshAllListeners();
  } catch (const std::exception&) {
    qCWarning(lcDocumentStore).noquote() << kPollFailedMessage;
  }
}

void EmbeddedDocumentStore::disableNetwork() {
  m_networkEnabled = false;
  scheduleNotify();
}

void EmbeddedDocumentStore::enableNetwork() {
  const bool wasOnline = online();
  m_networkEnabled = true;
  if (!wasOnline && online()) {
    refreshAllListeners();
    scheduleApply();
  }
}

void EmbeddedDocumentStore::setServerReachable(bool reachable) {
  const bool wasOnline = online();
  m_serverReachable = reachable;
  if (!wasOnline && online()) {
    refreshAllListeners();
    scheduleApply();
  } else {
    scheduleNotify();
  }
}

void EmbeddedDocumentStore::refusePath(const std::string& path, const std::string& code) {
  m_refusals[path] = code;
}

void EmbeddedDocumentStore::clearRefusals() { m_refusals.clear(); }

void EmbeddedDocumentStore::setAcknowledgementDelay(int delayMs) {
  m_ackDelayMs = std::max(0, delayMs);
}

}  // namespace meridale
