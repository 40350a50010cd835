#include "platform/document_store/embedded_document_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include "packages/tamsel/bounded_json.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_access_rules.h"
#include "platform/document_store/document_data.h"
#include "platform/document_store/document_limits.h"
#include "platform/document_store/document_store_seed.h"
#include "platform/document_store/document_write_ticket.h"
#include "platform/sqlite/sqlite_change_watcher.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr const char* kOfflineMessage = "Failed to get document because the client is offline.";
constexpr const char* kPollFailedMessage = "Could not look for changes of other clients.";
constexpr const char* kUnreadableRowMessage = "Skipped a stored document that cannot be read.";
// How long a write the server could not take waits before it is sent again.
constexpr int kRetryDelayMs = 1000;

DocumentStoreError permissionDenied() { return permissionDeniedError(); }

DocumentStoreError dataLoss(const std::string& collection, const std::string& id) {
  return dataLossError(collection, id);
}

// A stored row as a document; a discarded value when it is not JSON or nests too deep to
// read safely, so one broken row never fails anything but its own reads.
ordered_json parseStoredRow(const std::string& text) {
  try {
    return parseBoundedJsonOrDiscarded(text);
  } catch (const std::exception&) {
    return ordered_json(ordered_json::value_t::discarded);
  }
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

EmbeddedDocumentStore::EmbeddedDocumentStore(Options options, QObject* parent)
    : ClientDocumentStore(parent),
      m_databasePath(options.databasePath),
      m_currentUid(std::move(options.currentUid)),
      m_sessionUid(std::move(options.sessionUid)) {
  if (m_databasePath.isEmpty())
    m_databasePath = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                     "/cloud/documents.sqlite";
  m_clientPath = options.clientDatabasePath;
  if (m_clientPath.isEmpty()) {
    const QFileInfo server(m_databasePath);
    m_clientPath = server.path() + "/" + server.completeBaseName() + "-client.sqlite";
  }
  openDatabase();
  m_client = std::make_unique<DocumentClientState>(m_clientPath, m_currentUid);
  moveSequencePastServerMark();
  m_dataVersion = dataVersion();
  m_serverChanges = std::make_unique<SqliteChangeWatcher>(m_databasePath, options.pollIntervalMs);
  connect(m_serverChanges.get(), &SqliteChangeWatcher::mayHaveChanged, this,
          &EmbeddedDocumentStore::poll);
  scheduleApply();
}

EmbeddedDocumentStore::~EmbeddedDocumentStore() { closeListeners(); }

void EmbeddedDocumentStore::openDatabase() {
  // Other local users must not list or read anyone's documents.
  SqliteDatabase::makePrivateFolder(QFileInfo(m_databasePath).absolutePath());
  m_db = std::make_unique<SqliteDatabase>(m_databasePath, throwDatabaseError);
  m_db->exec("PRAGMA synchronous=NORMAL");
  m_db->exec(
      "CREATE TABLE IF NOT EXISTS documents ("
      " collection TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,"
      " PRIMARY KEY (collection, id)) WITHOUT ROWID");
  // The last write of each client the server applied, so a write sent again applies once.
  m_db->exec(
      "CREATE TABLE IF NOT EXISTS applied_writes ("
      " client_id TEXT PRIMARY KEY, sequence INTEGER NOT NULL)");
  seedServerDocuments(*m_db);
}

// A client file restored from a backup, or one that lost its last transactions in a power cut,
// would hand out sequence numbers the server has already applied for this client; the server
// would take the new writes for replays and drop them. The counter moves past the server's mark.
void EmbeddedDocumentStore::moveSequencePastServerMark() {
  const std::string& clientId = m_client->clientId();
  SqliteStatement mark(*m_db,
                       "SELECT max(sequence) FROM applied_writes"
                       " WHERE client_id = ?1 OR substr(client_id, 1, length(?2)) = ?2");
  mark.bind(1, clientId).bind(2, clientId + "/");
  if (!mark.step() || mark.isNull(0)) return;
  m_client->moveSequencePast(mark.integer(0));
}

std::shared_ptr<DocumentWriteTicket> EmbeddedDocumentStore::enqueue(PendingWrite write) {
  auto ticket = m_client->enqueue(std::move(write));
  scheduleNotify();
  scheduleApply();
  return ticket;
}

DocumentSnapshot EmbeddedDocumentStore::localDocument(const std::string& collection,
                                                      const std::string& id) const {
  return m_client->localDocument(collection, id, !online());
}

QuerySnapshot EmbeddedDocumentStore::localQuery(const DocumentQuery& query,
                                                const std::set<std::string>& ids) const {
  return m_client->localQuery(query, ids, !online());
}

qint64 EmbeddedDocumentStore::dataVersion() {
  SqliteStatement statement(*m_db, "PRAGMA data_version");
  return statement.step() ? statement.integer(0) : 0;
}

std::optional<std::string> EmbeddedDocumentStore::uid() const {
  return m_currentUid ? m_currentUid() : std::nullopt;
}

std::optional<std::string> EmbeddedDocumentStore::serverUid() const {
  return m_sessionUid ? m_sessionUid() : uid();
}

std::optional<DocumentStoreError> EmbeddedDocumentStore::refusalFor(const std::string& collection,
                                                                    const std::string& id) const {
  auto found = m_refusals.find(collection + "/" + id);
  if (found == m_refusals.end()) found = m_refusals.find(collection);
  if (found == m_refusals.end()) return std::nullopt;
  const std::string& code = found->second;
  return DocumentStoreError(code, code == DocumentStoreError::kPermissionDenied
                                      ? permissionDeniedError().what()
                                      : "The server refused the request (" + code + ").");
}

std::optional<ordered_json> EmbeddedDocumentStore::readRow(const std::string& collection,
                                                           const std::string& id) {
  SqliteStatement statement(*m_db, "SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
  statement.bind(1, collection);
  statement.bind(2, id);
  if (!statement.step()) return std::nullopt;
  return parseStoredRow(statement.text(0));
}

CachedDocument EmbeddedDocumentStore::serverFetch(const std::string& collection,
                                                  const std::string& id) {
  if (auto refusal = refusalFor(collection, id)) throw *refusal;
  auto row = readRow(collection, id);
  // What cannot be read is judged as an empty map: only access that needs no content.
  const bool unreadable = row && row->is_discarded();
  if (unreadable) row = ordered_json::object();
  if (!DocumentAccessRules::canRead(serverUid(), collection, id, row)) throw permissionDenied();
  if (unreadable) throw dataLoss(collection, id);
  CachedDocument document;
  document.exists = row.has_value();
  if (row) document.data = std::move(*row);
  return document;
}

std::optional<ordered_json> EmbeddedDocumentStore::readAsUser(const std::string& uid,
                                                              const std::string& collection,
                                                              const std::string& id) {
  validatePath(collection, id);
  if (auto refusal = refusalFor(collection, id)) throw *refusal;
  auto row = readRow(collection, id);
  const bool unreadable = row && row->is_discarded();
  if (unreadable) row = ordered_json::object();
  if (!DocumentAccessRules::canRead(uid, collection, id, row)) throw permissionDenied();
  if (unreadable) throw dataLoss(collection, id);
  return row;
}

CachedDocument EmbeddedDocumentStore::serverRead(const std::string& collection,
                                                 const std::string& id) {
  CachedDocument document = serverFetch(collection, id);
  m_client->cacheDocuments(collection, {{id, document}});
  return document;
}

std::vector<std::pair<std::string, ordered_json>> EmbeddedDocumentStore::serverQuery(
    const DocumentQuery& query) {
  if (auto refusal = refusalFor(query.collection, "")) throw *refusal;
  // The cloud refuses a query that could return a document the user may not read.
  const auto user = serverUid();
  if (!DocumentAccessRules::canQuery(user, query)) throw permissionDenied();
  // Plain text filters narrow the rows in SQL; every filter is then checked exactly. A row
  // SQLite's JSON functions cannot read passes the narrowing and is judged in C++, so it
  // never fails the query.
  std::string narrowing;
  std::vector<std::string> values{query.collection};
  for (const auto& filter : query.filters) {
    const auto path = jsonPathFor(filter.field);
    if (!path || !filter.value.is_string()) continue;
    const std::string pathIndex = std::to_string(values.size() + 1);
    const std::string valueIndex = std::to_string(values.size() + 2);
    if (filter.op == QueryFilter::Op::arrayContains)
      narrowing += " AND EXISTS (SELECT 1 FROM json_each(data, ?" + pathIndex +
                   ") WHERE json_each.value = ?" + valueIndex + ")";
    else if (filter.op == QueryFilter::Op::equal)
      narrowing += " AND json_extract(data, ?" + pathIndex + ") = ?" + valueIndex;
    else
      continue;
    values.push_back(*path);
    values.push_back(filter.value.get<std::string>());
  }
  std::string sql = "SELECT id, data FROM documents WHERE collection = ?1";
  if (!narrowing.empty())
    sql += " AND CASE WHEN json_valid(data) THEN 1" + narrowing + " ELSE 1 END";
  SqliteStatement statement(*m_db, sql);
  for (size_t i = 0; i < values.size(); ++i) statement.bind(static_cast<int>(i + 1), values[i]);

  std::vector<std::pair<std::string, ordered_json>> rows;
  CacheRows fresh;
  while (statement.step()) {
    std::string id = statement.text(0);
    auto data = parseStoredRow(statement.text(1));
    if (data.is_discarded()) {
      VellLogger::warning<EmbeddedDocumentStore>(kUnreadableRowMessage);
      continue;
    }
    if (!matchesQuery(data, query)) continue;
    if (!DocumentAccessRules::canRead(user, query.collection, id, data)) throw permissionDenied();
    fresh.emplace_back(id, CachedDocument{true, data});
    rows.emplace_back(std::move(id), std::move(data));
  }
  m_client->cacheDocuments(query.collection, std::move(fresh));
  return rows;
}

EmbeddedDocumentStore::ServerAnswer EmbeddedDocumentStore::serverApply(const PendingWrite& write) {
  const auto& user = write.uid;
  // A session ended elsewhere writes nothing; the write waits for its user to sign in again.
  if (serverUid() != user) throw std::runtime_error("The write's session has ended.");
  ServerAnswer answer;
  m_db->transaction([&] {
    auto existing = readRow(write.collection, write.id);
    const bool unreadable = existing && existing->is_discarded();
    // Sent again after a restart: the server applied it, but the client never recorded that.
    if (alreadyApplied(write)) {
      if (!unreadable)
        answer.document = existing ? CachedDocument{true, *existing} : CachedDocument{};
      return;
    }
    if ((answer.error = refusalFor(write.collection, write.id))) return;
    auto verdict = judgeWrite(user, write, existing);
    if ((answer.error = std::move(verdict.error))) return;
    const ordered_json result = verdict.result.value_or(ordered_json());

    if (write.kind == PendingWrite::Kind::remove) {
      SqliteStatement(*m_db, "DELETE FROM documents WHERE collection = ?1 AND id = ?2")
          .bind(1, write.collection)
          .bind(2, write.id)
          .step();
      answer.document = CachedDocument{};
    } else {
      SqliteStatement(*m_db,
                      "INSERT OR REPLACE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)")
          .bind(1, write.collection)
          .bind(2, write.id)
          .bind(3, result.dump())
          .step();
      answer.document = CachedDocument{true, result};
    }
    recordApplied(write);
  });
  return answer;
}

std::string EmbeddedDocumentStore::appliedKey(const PendingWrite& write) const {
  return m_client->clientId() + "/" + write.uid.value_or("");
}

bool EmbeddedDocumentStore::alreadyApplied(const PendingWrite& write) {
  // One user's writes from one client reach the server in order, so one mark is enough. A
  // mark under the bare client id was left by a build whose writes named no user; it only
  // covers writes older than any made since.
  SqliteStatement statement(*m_db,
                            "SELECT max(sequence) FROM applied_writes WHERE client_id IN (?1, ?2)");
  statement.bind(1, appliedKey(write)).bind(2, m_client->clientId());
  return statement.step() && !statement.isNull(0) && statement.integer(0) >= write.sequence;
}

void EmbeddedDocumentStore::recordApplied(const PendingWrite& write) {
  SqliteStatement(*m_db,
                  "INSERT INTO applied_writes (client_id, sequence) VALUES (?1, ?2)"
                  " ON CONFLICT (client_id) DO UPDATE SET sequence = excluded.sequence")
      .bind(1, appliedKey(write))
      .bind(2, write.sequence)
      .step();
}

void EmbeddedDocumentStore::scheduleApply() {
  if (m_applyScheduled || !online()) return;
  if (!m_client->hasOwnWrites()) return;
  m_applyScheduled = true;
  QTimer::singleShot(m_ackDelayMs, this, [this] {
    if (applyNextWrite()) {
      m_applyScheduled = false;
      scheduleApply();
      return;
    }
    QTimer::singleShot(kRetryDelayMs, this, [this] {
      m_applyScheduled = false;
      scheduleApply();
    });
  });
}

bool EmbeddedDocumentStore::applyNextWrite() {
  if (!online()) return true;
  const PendingWrite* next = m_client->nextOwnWrite();
  if (!next) return true;
  ServerAnswer answer;
  try {
    answer = serverApply(*next);
  } catch (const nlohmann::json::exception& failure) {
    answer.error = DocumentStoreError(DocumentStoreError::kInvalidArgument, failure.what());
  } catch (const std::exception&) {
    // The server could not be reached or was busy: the write stays queued, in its place.
    return false;
  }
  if (answer.error) {
    // The local copy goes back to what the server holds.
    try {
      answer.document = serverFetch(next->collection, next->id);
    } catch (const DocumentStoreError&) {
    }
  }
  const PendingWrite write = m_client->acknowledge(next->sequence, answer.document);
  followAnsweredWrite(write.collection, write.id, m_client->cached(write.collection, write.id));
  scheduleNotify();
  // Finished from the event loop, so the awaiting code never runs inside this call.
  QMetaObject::invokeMethod(
      write.ticket.get(), [ticket = write.ticket, error = answer.error] { ticket->finish(error); },
      Qt::QueuedConnection);
  return true;
}

QCoro::Task<DocumentSnapshot> EmbeddedDocumentStore::get(std::string collection, std::string id,
                                                         Source source) {
  validatePath(collection, id);
  // Writes left by a user who has just signed in again go out with the user's first read.
  scheduleApply();
  if (online()) {
    serverRead(collection, id);
    scheduleNotify();
    co_return localDocument(collection, id);
  }
  // This client's own pending writes are readable offline too, once they say whether the
  // document exists: an update over a document never read says nothing.
  if (source == Source::server ||
      (!m_client->knows(collection, id) && !m_client->pendingWritesSettle(collection, id)))
    throw DocumentStoreError(DocumentStoreError::kUnavailable, kOfflineMessage);
  co_return localDocument(collection, id);
}

QCoro::Task<QuerySnapshot> EmbeddedDocumentStore::getQuery(DocumentQuery query, Source source) {
  validatePath(query.collection, "query");
  scheduleApply();
  if (online()) {
    std::set<std::string> ids;
    for (const auto& row : serverQuery(query)) ids.insert(row.first);
    scheduleNotify();
    co_return localQuery(query, ids);
  }
  if (source == Source::server)
    throw DocumentStoreError(DocumentStoreError::kUnavailable, kOfflineMessage);
  co_return localQuery(query, m_client->cachedIds(query.collection));
}

void EmbeddedDocumentStore::startListening(const std::shared_ptr<Listener>& listener) {
  scheduleApply();
  QMetaObject::invokeMethod(
      this,
      [this, weak = std::weak_ptr<Listener>(listener)] {
        if (auto l = weak.lock()) prime(l);
      },
      Qt::QueuedConnection);
}

void EmbeddedDocumentStore::prime(const std::shared_ptr<Listener>& listener) {
  if (!listener->active || listener->primed || m_primesHeld) return;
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

void EmbeddedDocumentStore::holdPrimes() { m_primesHeld = true; }

void EmbeddedDocumentStore::resumePrimes() {
  if (!m_primesHeld) return;
  m_primesHeld = false;
  const auto listeners = m_listeners;
  const std::weak_ptr<bool> store = m_alive;
  for (const auto& listener : listeners) {
    // An error callback may delete this store.
    if (!stillAlive(store)) return;
    prime(listener);
  }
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

bool EmbeddedDocumentStore::refreshAllListeners() {
  const auto listeners = m_listeners;
  const std::weak_ptr<bool> store = m_alive;
  for (const auto& listener : listeners) {
    // An error callback may delete this store.
    if (!stillAlive(store)) return false;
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
  if (!stillAlive(store)) return false;
  scheduleNotify();
  return true;
}

void EmbeddedDocumentStore::poll() {
  if (!online()) return;
  scheduleApply();
  try {
    const qint64 version = dataVersion();
    if (version == m_dataVersion) return;
    m_dataVersion = version;
    if (!refreshAllListeners()) return;
  } catch (const std::exception&) {
    VellLogger::warning<EmbeddedDocumentStore>(kPollFailedMessage);
  }
}

void EmbeddedDocumentStore::disableNetwork() {
  m_networkEnabled = false;
  scheduleNotify();
}

void EmbeddedDocumentStore::enableNetwork() {
  const bool wasOnline = online();
  m_networkEnabled = true;
  if (!wasOnline && online() && refreshAllListeners()) scheduleApply();
}

void EmbeddedDocumentStore::setServerReachable(bool reachable) {
  const bool wasOnline = online();
  m_serverReachable = reachable;
  if (!wasOnline && online()) {
    if (refreshAllListeners()) scheduleApply();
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
