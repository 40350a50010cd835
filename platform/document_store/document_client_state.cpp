/*
 * Keeps a client's cached documents and unsent writes in memory and in one SQLite file, and
 * answers local reads from the two combined. A new write goes into the file first, then into
 * m_pending by sequence and into m_queued by document; the server's answer comes back through
 * acknowledge, which removes it from all three and stores the server's copy. Reads start from the
 * cached copy and replay the current user's queued writes over it. Each sequence in m_queued must
 * also be in m_pending, because lookups use at(), so code that removes a write has to update both
 * maps.
 */
#include "platform/document_store/document_client_state.h"

#include <QFileInfo>
#include <QUuid>
#include <algorithm>

#include "packages/tamsel/bounded_json.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_access_rules.h"
#include "platform/document_store/document_data.h"
#include "platform/document_store/document_limits.h"
#include "platform/document_store/document_store_error.h"
#include "platform/document_store/document_write_ticket.h"
#include "platform/sqlite/damaged_database.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr const char* kClientStateFileFailed = "Could not update the client database file.";
constexpr const char* kClientStateUnreadableCache =
    "Dropped a cached document that cannot be read.";
constexpr const char* kClientStateUnreadableWrite = "Set aside a queued write that cannot be read.";
constexpr const char* kClientFileSetAside =
    "Set aside a damaged client database file; the documents are read again from the server.";
constexpr const char* kClientStateClosed =
    "The document store closed before the server answered; the write stays queued.";
constexpr const char* kClientStateDiscarded = "The write was discarded when its user signed out.";
constexpr const char* kClientStateNotForgotten =
    "Could not remove a signed-out user's documents from the client database file.";

[[noreturn]] void throwClientFileError(const std::string& message) {
  throw DocumentStoreError(DocumentStoreError::kUnavailable,
                           "The document database failed: " + message);
}

}  // namespace

DocumentClientState::DocumentClientState(const QString& path,
                                         std::function<std::optional<std::string>()> currentUid)
    : m_path(path), m_currentUid(std::move(currentUid)) {
  try {
    open();
    load();
  } catch (const DocumentStoreError&) {
    // The connection is closed before the file is checked and moved, so nothing here still holds
    // it open. When the check finds no damage, the first error goes on to the caller and the file
    // stays where it is.
    m_client.reset();
    if (!isDamagedDatabase(m_path)) throw;
    // Only a copy of what the server holds, and the writes not sent yet: kept beside it for
    // whoever wants to look, while a new file reads everything again.
    const QString aside = setAsideDamagedDatabase(m_path);
    VellLogger::warning<DocumentClientState>(kClientFileSetAside,
                                             {.data = ordered_json{{"path", aside.toStdString()}}});
    // load() may have failed halfway, with rows and queued writes already in these maps. They
    // would mix with the new file, whose sequences start again at 1.
    m_cache.clear();
    m_unparsed.clear();
    m_cacheUid.reset();
    m_pending.clear();
    m_queued.clear();
    open();
    load();
  }
}

DocumentClientState::~DocumentClientState() {
  // A task awaiting a write would otherwise stay suspended for good. The write itself stays
  // in the client file and is sent at the next start.
  const DocumentStoreError closed(DocumentStoreError::kUnavailable, kClientStateClosed);
  for (auto& [sequence, write] : m_pending)
    if (write.ticket && !write.ticket->isFinished()) write.ticket->finish(closed);
}

void DocumentClientState::open() {
  SqliteDatabase::makePrivateFolder(QFileInfo(m_path).absolutePath());
  // Two stores on one queue would send each other's writes: the first one holds the file
  // until it closes, and a second one fails at once instead of waiting.
  m_client = std::make_unique<SqliteDatabase>(m_path, throwClientFileError, 0);
  // In this mode SQLite keeps a lock once it has taken it, instead of releasing it after each
  // transaction, so the statements below claim the file until the connection closes.
  m_client->exec("PRAGMA locking_mode=EXCLUSIVE");
  // A power cut may cost the last commits under this setting; moveSequencePast and the client id
  // made for each run allow for that.
  m_client->exec("PRAGMA synchronous=NORMAL");
  m_client->exec(
      "CREATE TABLE IF NOT EXISTS client (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS cache (collection TEXT NOT NULL, id TEXT NOT NULL,"
      " present INTEGER NOT NULL, data TEXT NOT NULL, PRIMARY KEY (collection, id)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS pending ("
      " sequence INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL);"
      // Queued writes this build cannot read, kept rather than deleted.
      "CREATE TABLE IF NOT EXISTS unreadable_pending ("
      " sequence INTEGER PRIMARY KEY, body TEXT NOT NULL)");
  // Only the first open of a file stores its new id. Later opens find the key taken, ignore the
  // insert, and read the stored id back below.
  SqliteStatement(*m_client, "INSERT OR IGNORE INTO client (key, value) VALUES ('id', ?1)")
      .bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())
      .step();
  SqliteStatement id(*m_client, "SELECT value FROM client WHERE key = 'id'");
  id.step();
  m_clientId = id.text(0);
  // Writes from a copy of this file restored from a backup, or one that lost its last
  // transactions, would reuse sequences the server has applied under the old name.
  m_sessionClientId =
      m_clientId + "." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  // Without this row m_cacheUid stays empty, and the cached rows of collections that aren't public
  // stay hidden.
  SqliteStatement cacheUid(*m_client, "SELECT value FROM client WHERE key = 'cache_uid'");
  if (cacheUid.step()) m_cacheUid = cacheUid.text(0);
}

// A client file restored from a backup, or one that lost its last transactions in a power cut,
// would hand out sequence numbers the server has already applied for this client; the server
// would take the new writes for replays and drop them.
void DocumentClientState::moveSequencePast(qint64 applied) {
  // SQLite numbers the next pending row one above the stored seq. With applied = 9, a stored 5
  // becomes 9 and the next write gets 10, while a stored 12 is left alone and the next gets 13.
  // The table has no row for 'pending' before its first insert, so the second statement adds one.
  m_client->transaction([&] {
    SqliteStatement(*m_client,
                    "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'pending' AND seq < ?1")
        .bind(1, applied)
        .step();
    SqliteStatement(*m_client,
                    "INSERT INTO sqlite_sequence (name, seq) SELECT 'pending', ?1"
                    " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'pending')")
        .bind(1, applied)
        .step();
  });
}

void DocumentClientState::load() {
  // Collected during the read and moved afterwards, so the pending table does not change under the
  // open SELECT.
  std::vector<qint64> unreadableWrites;
  try {
    // Read whole, so that a damaged file shows now; parsed when its collection is first used.
    SqliteStatement cache(*m_client, "SELECT collection, id, present, data FROM cache");
    while (cache.step())
      m_unparsed[cache.text(0)].push_back({cache.text(1), cache.integer(2) != 0, cache.text(3)});
    SqliteStatement pending(*m_client, "SELECT sequence, body FROM pending ORDER BY sequence");
    while (pending.step()) {
      PendingWrite write;
      try {
        write = decodeWrite(pending.text(1));
      } catch (const std::exception&) {
        unreadableWrites.push_back(pending.integer(0));
        continue;
      }
      // The stored body has neither sequence nor ticket. The sequence comes from the row's key,
      // and the ticket is new because whoever awaited the old one ended with the previous run.
      write.sequence = pending.integer(0);
      write.ticket = std::make_shared<DocumentWriteTicket>();
      queue(std::move(write));
    }
    // Copy and delete share a transaction, so that a failure between them cannot lose the only
    // copy of the body.
    m_client->transaction([&] {
      for (const qint64 sequence : unreadableWrites) {
        VellLogger::warning<DocumentClientState>(kClientStateUnreadableWrite,
                                                 {.data = ordered_json{{"sequence", sequence}}});
        SqliteStatement(*m_client,
                        "INSERT OR REPLACE INTO unreadable_pending (sequence, body)"
                        " SELECT sequence, body FROM pending WHERE sequence = ?1")
            .bind(1, sequence)
            .step();
        SqliteStatement(*m_client, "DELETE FROM pending WHERE sequence = ?1")
            .bind(1, sequence)
            .step();
      }
    });
  } catch (const DocumentStoreError&) {
    throw;
  } catch (const std::exception& error) {
    // The constructor catches only DocumentStoreError, so other exceptions are converted here to
    // reach its check for a damaged file.
    throw DocumentStoreError(DocumentStoreError::kUnavailable,
                             std::string("The client database is damaged: ") + error.what());
  }
}

std::map<std::string, CachedDocument>& DocumentClientState::cacheOf(
    const std::string& collection) const {
  // Reach m_cache through this method when looking up a document: until the first call for a
  // collection, its rows from the file sit unparsed in m_unparsed. The returned reference stays
  // valid until followUser or forgetUser clears the entry.
  auto& cached = m_cache[collection];
  const auto rows = m_unparsed.find(collection);
  if (rows == m_unparsed.end()) return cached;
  std::vector<std::string> unreadable;
  for (StoredRow& row : rows->second) {
    CachedDocument document;
    document.exists = row.exists;
    if (document.exists) {
      document.data = parseBoundedJsonOrDiscarded(row.data);
      // Only a copy of what the server holds: the next read fetches it again.
      if (document.data.is_discarded()) {
        unreadable.push_back(std::move(row.id));
        continue;
      }
    }
    cached.try_emplace(std::move(row.id), std::move(document));
  }
  // Erased before the file is touched, so each row is parsed once even if the deletion below
  // fails. An unreadable document is then simply unknown, not known to be missing.
  m_unparsed.erase(rows);
  if (unreadable.empty()) return cached;
  try {
    m_client->transaction([&] {
      for (const std::string& id : unreadable) {
        VellLogger::warning<DocumentClientState>(
            kClientStateUnreadableCache,
            {.data = ordered_json{{"collection", collection}, {"id", id}}});
        SqliteStatement(*m_client, "DELETE FROM cache WHERE collection = ?1 AND id = ?2")
            .bind(1, collection)
            .bind(2, id)
            .step();
      }
    });
  } catch (const std::exception&) {
    // Dropped from memory all the same; the next start drops them again.
    VellLogger::warning<DocumentClientState>(kClientStateFileFailed);
  }
  return cached;
}

bool DocumentClientState::ownsCache() const {
  const auto user = uid();
  // The first test matters: with nobody signed in and no cache owner, two empty optionals would
  // compare equal.
  return user && user == m_cacheUid;
}

bool DocumentClientState::canShowCached(const std::string& collection) const {
  // Public reference data is the same for everyone, so it shows before anyone signs in.
  return ownsCache() || DocumentAccessRules::isPublic(collection);
}

void DocumentClientState::followUser() {
  const auto user = uid();
  // Signing out alone changes nothing here, so the same user finds the cache intact on return. A
  // first user, with m_cacheUid still empty, does start over, public rows included.
  if (!user || user == m_cacheUid) return;
  // What another account read is not this one's to see: the cache starts over.
  m_cache.clear();
  m_unparsed.clear();
  // Views are built on the cached copies just dropped, so they have to be worked out again. The
  // queued writes themselves stay.
  for (auto& [key, queued] : m_queued) queued.view.reset();
  try {
    // Rows and owner change together: a new owner recorded over the old rows would show them to
    // the wrong account at the next start.
    m_client->transaction([&] {
      m_client->exec("DELETE FROM cache");
      SqliteStatement(*m_client,
                      "INSERT OR REPLACE INTO client (key, value) VALUES ('cache_uid', ?1)")
          .bind(1, *user)
          .step();
    });
  } catch (const std::exception&) {
    VellLogger::warning<DocumentClientState>(kClientStateFileFailed);
  }
  m_cacheUid = user;
}

// Opens no transaction of its own; both callers wrap it in one. A missing document usually carries
// null data, which dumps as the text "null" and so satisfies the NOT NULL column.
void DocumentClientState::writeCacheRows(const std::string& collection, const CacheRows& rows) {
  for (const auto& [id, document] : rows)
    SqliteStatement(*m_client,
                    "INSERT OR REPLACE INTO cache (collection, id, present, data)"
                    " VALUES (?1, ?2, ?3, ?4)")
        .bind(1, collection)
        .bind(2, id)
        .bind(3, qint64(document.exists))
        .bind(4, document.data.dump())
        .step();
}

void DocumentClientState::cacheDocuments(const std::string& collection, CacheRows rows) {
  // Has to run before cacheOf, because a change of user clears m_cache and would leave the
  // reference taken below dangling.
  followUser();
  // An answer that arrives after its reader signed out is nobody's to keep.
  if (!uid() && !DocumentAccessRules::isPublic(collection)) return;
  auto& cached = cacheOf(collection);
  // Rows equal to the cached copy are dropped, so a repeated answer costs no file write and leaves
  // the views in place.
  std::erase_if(rows, [&](const auto& row) {
    const auto found = cached.find(row.first);
    return found != cached.end() && found->second.exists == row.second.exists &&
           found->second.data == row.second.data;
  });
  if (rows.empty()) return;
  try {
    m_client->transaction([&] { writeCacheRows(collection, rows); });
  } catch (const std::exception&) {
    // The cache is a copy: a stale client file only costs freshness after a restart.
    VellLogger::warning<DocumentClientState>(kClientStateFileFailed);
  }
  for (auto& [id, document] : rows) {
    cacheChanged(collection, id);
    cached[id] = std::move(document);
  }
}

void DocumentClientState::cacheChanged(const std::string& collection, const std::string& id) {
  if (const auto queued = m_queued.find({collection, id}); queued != m_queued.end())
    queued->second.view.reset();
}

PendingWrite DocumentClientState::acknowledge(qint64 sequence,
                                              const std::optional<CachedDocument>& document) {
  followUser();
  const auto found = m_pending.find(sequence);
  // An answer for a write that is no longer queued, for instance after forgetUser, gives back a
  // default write. Its sequence is 0, while the numbers SQLite hands out here start at 1.
  if (found == m_pending.end()) return {};
  const auto queued = m_queued.find({found->second.collection, found->second.id});
  auto& [sequences, view] = queued->second;
  // The view is the cached copy with this user's writes over it. When this write is the
  // first of them, and the server leaves the document as the write alone would leave the
  // cached copy, the view stays right as it is.
  std::optional<std::pair<bool, ordered_json>> foreseen;
  // Worked out now because it needs the cached copy from before the server's answer, and the write
  // while it is still in m_pending.
  if (view && view->uid == found->second.uid) {
    const auto first = std::find_if(sequences.begin(), sequences.end(), [&](qint64 s) {
      return m_pending.at(s).uid == found->second.uid;
    });
    // Only the user's first write sits directly on the cached copy. A later one answered out of
    // turn leaves foreseen empty, and the view is rebuilt.
    if (*first == sequence) {
      foreseen = visibleCopy(found->second.collection, found->second.id);
      found->second.applyTo(foreseen->first, foreseen->second);
    }
  }
  PendingWrite write = std::move(found->second);
  m_pending.erase(found);

  CacheRows rows;
  if (document) rows.emplace_back(write.id, *document);
  try {
    m_client->transaction([&] {
      // The write leaves the queue in the same transaction that stores its result. If only the
      // deletion lasted, a restart would show the document as it was before the write.
      SqliteStatement(*m_client, "DELETE FROM pending WHERE sequence = ?1")
          .bind(1, write.sequence)
          .step();
      writeCacheRows(write.collection, rows);
    });
  } catch (const std::exception&) {
    // The write is sent again after a restart; the server knows it applied it.
    VellLogger::warning<DocumentClientState>(kClientStateFileFailed);
  }
  if (document) cacheOf(write.collection)[write.id] = *document;

  sequences.erase(sequence);
  if (sequences.empty()) {
    // sequences and view refer into this entry, so neither may be used after the erase.
    m_queued.erase(queued);
    return write;
  }
  // Suppose the cache has {n:1}, write 7 makes it {n:2} and write 8 makes it {n:3}. If the server
  // answers 7 with {n:2}, both sides match: the view keeps {n:3} and its count drops from 2 to 1.
  // If no document comes with the answer, the cache still says {n:1}, the sides differ, and the
  // next read replays write 8 alone.
  const auto now = visibleCopy(write.collection, write.id);
  if (foreseen && foreseen->first == now.first && foreseen->second.dump() == now.second.dump())
    --view->ownWrites;
  else
    view.reset();
  return write;
}

std::shared_ptr<DocumentWriteTicket> DocumentClientState::enqueue(PendingWrite write) {
  // Whatever uid and clientId the caller set are overwritten: the write belongs to the user signed
  // in at this moment and to this run.
  write.uid = uid();
  write.clientId = m_sessionClientId;
  SqliteStatement insert(*m_client, "INSERT INTO pending (body) VALUES (?1) RETURNING sequence");
  insert.bind(1, encodeWrite(write));
  insert.step();
  write.sequence = insert.integer(0);
  // RETURNING gives its row before the statement is finished. This second step runs it to the end,
  // so the insert is committed before the write appears in memory.
  insert.step();
  write.ticket = std::make_shared<DocumentWriteTicket>();
  // Taken before the move below, which empties write.ticket.
  auto ticket = write.ticket;
  queue(std::move(write));
  return ticket;
}

void DocumentClientState::queue(PendingWrite write) {
  auto& queued = m_queued[{write.collection, write.id}];
  // Another user's write leaves the view as it is: it shows only its own user's.
  if (queued.view && queued.view->uid == write.uid) {
    // A new write has the highest sequence, so applying it on top gives the same view as replaying
    // the whole queue, at the cost of one application. Without a view there is nothing to update;
    // viewOf builds it on the next read.
    write.applyTo(queued.view->exists, queued.view->data);
    ++queued.view->ownWrites;
  }
  queued.sequences.insert(write.sequence);
  m_pending.emplace(write.sequence, std::move(write));
}

std::string DocumentClientState::encodeWrite(const PendingWrite& write) {
  ordered_json body = write.toJson();
  // A write made with nobody signed in stores an explicit null. decodeWrite has to tell that from
  // an absent key, which it gives to the current user.
  body["uid"] = write.uid ? ordered_json(*write.uid) : ordered_json();
  body["clientId"] = write.clientId;
  return body.dump();
}

PendingWrite DocumentClientState::decodeWrite(const std::string& text) const {
  const auto body = parseBoundedJson(text);
  PendingWrite write;
  // Fills only the DocumentWrite part; the fields PendingWrite adds are set below or, for sequence
  // and ticket, by load.
  static_cast<DocumentWrite&>(write) = DocumentWrite::fromJson(body);
  // A write kept before writes named their user belongs to whoever is signed in at start.
  if (auto found = body.find("uid"); found == body.end())
    write.uid = uid();
  else if (!found->is_null())
    write.uid = found->get<std::string>();
  // One kept before writes named their queue goes under the client file's own id.
  write.clientId = body.value("clientId", m_clientId);
  return write;
}

PendingWrite* DocumentClientState::nextOwnWrite() {
  // The map is ordered by sequence, so the first match is the oldest. The pointer stays good while
  // other writes are added or removed, until acknowledge or forgetUser removes this one.
  for (auto& [sequence, write] : m_pending)
    if (isOwn(write)) return &write;
  return nullptr;
}

std::vector<PendingWrite*> DocumentClientState::nextOwnWrites(size_t count) {
  std::vector<PendingWrite*> writes;
  // Other users' writes are passed over and do not count: with sequences 1 (A), 2 (B), 3 (A) and A
  // signed in, a count of 2 yields 1 and 3.
  for (auto& [sequence, write] : m_pending) {
    if (writes.size() >= count) break;
    if (isOwn(write)) writes.push_back(&write);
  }
  return writes;
}

PendingWrite* DocumentClientState::pendingWrite(qint64 sequence) {
  const auto found = m_pending.find(sequence);
  return found == m_pending.end() ? nullptr : &found->second;
}

bool DocumentClientState::hasOwnWrites() const {
  return std::any_of(m_pending.begin(), m_pending.end(),
                     [&](const auto& entry) { return isOwn(entry.second); });
}

size_t DocumentClientState::ownWriteCount() const {
  return size_t(std::count_if(m_pending.begin(), m_pending.end(),
                              [&](const auto& entry) { return isOwn(entry.second); }));
}

void DocumentClientState::forgetUser(const std::string& uid) {
  std::vector<qint64> discarded;
  // Only the writes are picked by uid. Cached documents of collections that aren't public go
  // whoever read them, and other users' writes stay queued.
  for (const auto& [sequence, write] : m_pending)
    if (write.uid == uid) discarded.push_back(sequence);
  const DocumentStoreError lost(DocumentStoreError::kCancelled, kClientStateDiscarded);
  for (const qint64 sequence : discarded) {
    const auto found = m_pending.find(sequence);
    const auto queued = m_queued.find({found->second.collection, found->second.id});
    queued->second.sequences.erase(sequence);
    // An emptied entry must not remain: acknowledge and localDocument take an entry in m_queued to
    // mean that the document has queued writes.
    if (queued->second.sequences.empty()) m_queued.erase(queued);
    if (found->second.ticket && !found->second.ticket->isFinished())
      found->second.ticket->finish(lost);
    m_pending.erase(found);
  }
  std::erase_if(m_cache,
                [](const auto& entry) { return !DocumentAccessRules::isPublic(entry.first); });
  std::erase_if(m_unparsed,
                [](const auto& entry) { return !DocumentAccessRules::isPublic(entry.first); });
  for (auto& [key, queued] : m_queued) queued.view.reset();
  // With no owner recorded, the next followUser with someone signed in starts the cache over, even
  // for the same user.
  m_cacheUid.reset();
  try {
    m_client->transaction([&] {
      for (const qint64 sequence : discarded)
        SqliteStatement(*m_client, "DELETE FROM pending WHERE sequence = ?1")
            .bind(1, sequence)
            .step();
      // Whose they were cannot be told any more.
      m_client->exec("DELETE FROM unreadable_pending");
      std::vector<std::string> collections;
      {
        // The access rules are C++ code that SQL cannot call, so the names are listed first. The
        // inner scope ends the SELECT before the deletions, and before VACUUM, which SQLite
        // refuses while a statement is still running.
        SqliteStatement cache(*m_client, "SELECT DISTINCT collection FROM cache");
        while (cache.step()) collections.push_back(cache.text(0));
      }
      for (const auto& collection : collections)
        if (!DocumentAccessRules::isPublic(collection))
          SqliteStatement(*m_client, "DELETE FROM cache WHERE collection = ?1")
              .bind(1, collection)
              .step();
      m_client->exec("DELETE FROM client WHERE key = 'cache_uid'");
    });
    // Deleted rows stay in the file's free pages and in the write-ahead log until both are
    // rewritten.
    m_client->exec("VACUUM");
    // Has to follow VACUUM, whose rewritten pages may themselves pass through the log; this moves
    // them into the main file and cuts the log to zero length.
    m_client->exec("PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (const std::exception& error) {
    VellLogger::error<DocumentClientState>(kClientStateNotForgotten,
                                           {.error = LogError(error.what())});
  }
}

bool DocumentClientState::pendingWritesSettle(const std::string& collection,
                                              const std::string& id) const {
  const auto queued = m_queued.find({collection, id});
  if (queued == m_queued.end()) return false;
  // One such write is enough: a queued update followed by a set gives true, an update alone gives
  // false.
  return std::any_of(queued->second.sequences.begin(), queued->second.sequences.end(),
                     [&](qint64 sequence) {
                       const PendingWrite& write = m_pending.at(sequence);
                       return isOwn(write) && write.kind != PendingWrite::Kind::update;
                     });
}

bool DocumentClientState::knows(const std::string& collection, const std::string& id) const {
  // A document cached as missing counts as known too, since the entry is there with exists =
  // false. The permission check comes first, so hidden collections are not parsed.
  return canShowCached(collection) && cacheOf(collection).contains(id);
}

const CachedDocument* DocumentClientState::cached(const std::string& collection,
                                                  const std::string& id) const {
  const auto& documents = cacheOf(collection);
  const auto d = documents.find(id);
  // Points into the cache, so it must not be kept across followUser or forgetUser, which may clear
  // the entry.
  return d == documents.end() ? nullptr : &d->second;
}

std::pair<bool, ordered_json> DocumentClientState::visibleCopy(const std::string& collection,
                                                               const std::string& id) const {
  // Hidden, unknown and known-to-be-missing documents all come back as {false, null}; use knows to
  // tell them apart.
  if (!canShowCached(collection)) return {false, ordered_json()};
  const CachedDocument* document = cached(collection, id);
  if (!document || !document->exists) return {false, ordered_json()};
  return {true, document->data};
}

const DocumentClientState::LocalView& DocumentClientState::viewOf(const DocumentKey& key,
                                                                  QueuedDocument& queued) const {
  const auto user = uid();
  // Comparing users catches a sign-in or sign-out since the view was built, which by itself resets
  // nothing. Changes to the cache or the queue must reset or update the view where they happen,
  // because they are not noticed here.
  if (queued.view && queued.view->uid == user) return *queued.view;
  LocalView view;
  view.uid = user;
  std::tie(view.exists, view.data) = visibleCopy(key.first, key.second);
  // The set iterates in ascending order, so writes replay as they were queued. With nobody signed
  // in, the writes that have no uid are the ones applied.
  for (const qint64 sequence : queued.sequences) {
    const PendingWrite& write = m_pending.at(sequence);
    if (write.uid != user) continue;
    write.applyTo(view.exists, view.data);
    ++view.ownWrites;
  }
  queued.view = std::move(view);
  return *queued.view;
}

DocumentSnapshot DocumentClientState::localDocument(const std::string& collection,
                                                    const std::string& id, bool fromCache) const {
  DocumentSnapshot snapshot;
  snapshot.collection = collection;
  snapshot.id = id;
  if (const auto queued = m_queued.find({collection, id}); queued != m_queued.end()) {
    const LocalView& view = viewOf(queued->first, queued->second);
    snapshot.exists = view.exists;
    snapshot.data = view.data;
    // An entry may hold nothing but another user's writes; the count is then 0 and the document is
    // not reported as pending.
    snapshot.metadata.hasPendingWrites = view.ownWrites > 0;
  } else {
    std::tie(snapshot.exists, snapshot.data) = visibleCopy(collection, id);
  }
  snapshot.metadata.isFromCache = fromCache;
  return snapshot;
}

QuerySnapshot DocumentClientState::localQuery(const DocumentQuery& query,
                                              const std::set<std::string>& ids,
                                              bool fromCache) const {
  std::set<std::string> candidates = ids;
  // Keys sort by collection and then by id, so one collection's documents lie side by side and the
  // walk stops at the first key of another.
  for (auto queued = m_queued.lower_bound({query.collection, std::string()});
       queued != m_queued.end() && queued->first.first == query.collection; ++queued)
    candidates.insert(queued->first.second);
  QuerySnapshot snapshot;
  for (const auto& id : candidates) {
    DocumentSnapshot document = localDocument(query.collection, id, fromCache);
    // Beyond the server's answer, only this user's own pending writes show.
    if (!ids.contains(id) && !document.metadata.hasPendingWrites) continue;
    // Applies to the server's ids as well: a queued write may have removed such a document or
    // changed a field so that it no longer matches.
    if (!document.exists || !matchesQuery(document.data, query)) continue;
    snapshot.metadata.hasPendingWrites |= document.metadata.hasPendingWrites;
    snapshot.docs.push_back(std::move(document));
  }
  // Comes after the loop because queued writes can add documents or change the fields they are
  // sorted by.
  orderAndLimit(snapshot.docs, query);
  snapshot.metadata.isFromCache = fromCache;
  return snapshot;
}

std::set<std::string> DocumentClientState::cachedIds(const std::string& collection) const {
  std::set<std::string> ids;
  if (!canShowCached(collection)) return ids;
  // Entries recorded as missing are left out, so an id can be known to the cache and still not be
  // listed here.
  for (const auto& [id, document] : cacheOf(collection))
    if (document.exists) ids.insert(id);
  return ids;
}

void DocumentClientState::requireLocalResultWithinLimits(const PendingWrite& write) const {
  // Call this before enqueue: localDocument already includes the queued writes, so a write in the
  // queue would be applied twice. The snapshot is a copy, and trying the write on it leaves the
  // kept view unchanged.
  DocumentSnapshot local = localDocument(write.collection, write.id, false);
  write.applyTo(local.exists, local.data);
  // A write that leaves no document has nothing to measure.
  if (!local.exists) return;
  if (auto error = DocumentLimits::checkDocument(local.data)) throw *error;
}

}  // namespace meridale
