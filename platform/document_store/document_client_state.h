#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud_rules/document_write.h"
#include "platform/document_store/document_query.h"
#include "platform/document_store/document_snapshot.h"

namespace meridale {

class DocumentWriteTicket;
class SqliteDatabase;

/// A document as the client last heard it from the server.
struct CachedDocument {
  bool exists = false;
  nlohmann::ordered_json data;
};

/// A write waiting for the server's answer.
struct PendingWrite : DocumentWrite {
  /// Its place in this client's queue, unique per client file; with `clientId` it names the
  /// write to a cloud server.
  qint64 sequence = 0;
  /// The queue the write belongs to on a cloud server: this client file's id and the run of
  /// the app that made it, so that a write made after the file was restored from a backup
  /// never shares a name with one the server applied.
  std::string clientId;
  /// Who made it; the server applies it as this user.
  std::optional<std::string> uid;
  std::shared_ptr<DocumentWriteTicket> ticket;
};

/// The client half of a document store, whatever server it talks to: the cache of what it
/// last read and the queue of pending writes, in memory and in a client file that survives a
/// restart, and the local view (the cache with the signed-in user's pending writes over it).
/// Writes belong to the user signed in when they were made and the cache to the user who
/// read it; neither is shown to another account.
class DocumentClientState {
 public:
  using CacheRows = std::vector<std::pair<std::string, CachedDocument>>;

  /// Opens (creating when needed) the client file, which it holds until destroyed, and loads
  /// the cache and the queued writes; throws `DocumentStoreError` ("unavailable") when the
  /// file cannot be opened or read.
  DocumentClientState(const QString& path, std::function<std::optional<std::string>()> currentUid);
  ~DocumentClientState();

  /// The id this client's writes carry to the server, made once per client file.
  const std::string& clientId() const { return m_clientId; }
  /// The id the writes queued from now on carry: the client id and this run's own mark.
  const std::string& sessionClientId() const { return m_sessionClientId; }
  /// Makes the next queued write's sequence greater than `applied`.
  void moveSequencePast(qint64 applied);

  std::optional<std::string> uid() const { return m_currentUid ? m_currentUid() : std::nullopt; }
  /// Whether the cache holds what the user signed in now read; only then is it shown.
  bool ownsCache() const;
  bool canShowCached(const std::string& collection) const;
  /// Hands the cache to the user signed in now, emptied when it held another one's.
  void followUser();
  bool isOwn(const PendingWrite& write) const { return write.uid == uid(); }

  /// Keeps what the server answered in the cache.
  void cacheDocuments(const std::string& collection, CacheRows rows);
  /// Drops queued write `sequence`, which the server answered, keeping `document` as the
  /// server's copy, and hands it back.
  PendingWrite acknowledge(qint64 sequence, const std::optional<CachedDocument>& document);
  /// Keeps a new write (first in the client file, so one that cannot be kept fails instead
  /// of being lost) and queues it as the signed-in user's.
  std::shared_ptr<DocumentWriteTicket> enqueue(PendingWrite write);

  /// The signed-in user's oldest queued write; null when there is none.
  PendingWrite* nextOwnWrite();
  /// The signed-in user's oldest queued writes, at most `count`, in queue order.
  std::vector<PendingWrite*> nextOwnWrites(size_t count);
  /// Queued write `sequence`; null when it is not queued.
  PendingWrite* pendingWrite(qint64 sequence);
  bool hasOwnWrites() const;
  /// How many of the signed-in user's writes wait for the server.
  size_t ownWriteCount() const;
  /// Removes what this file holds of `uid` for a sign-out: the cached documents other than the
  /// public ones, the writes the server has not answered (their tasks fail) and the writes no
  /// build can read; the file is then rewritten so that none of it stays readable on disk.
  void forgetUser(const std::string& uid);
  /// Whether the signed-in user's queued writes alone say whether `collection/id` exists: one
  /// of them sets, merges, creates or removes it. Updates alone do not; they fail on a
  /// missing document.
  bool pendingWritesSettle(const std::string& collection, const std::string& id) const;
  /// Whether the cache knows `collection/id` (as present or missing) for the signed-in user.
  bool knows(const std::string& collection, const std::string& id) const;
  /// The cached copy with the signed-in user's pending writes applied over it.
  DocumentSnapshot localDocument(const std::string& collection, const std::string& id,
                                 bool fromCache) const;
  /// The query over `ids` (as the server last answered) and the documents of pending writes.
  QuerySnapshot localQuery(const DocumentQuery& query, const std::set<std::string>& ids,
                           bool fromCache) const;
  std::set<std::string> cachedIds(const std::string& collection) const;
  /// The server's last copy of a document as cached, whoever read it; none when unknown.
  const CachedDocument* cached(const std::string& collection, const std::string& id) const;
  /// Refuses ("invalid-argument") a write whose result, as far as this client knows the
  /// document, exceeds the document limits; the server checks again.
  void requireLocalResultWithinLimits(const PendingWrite& write) const;

 private:
  using DocumentKey = std::pair<std::string, std::string>;
  // The local view of one document with queued writes, worked out once and kept while
  // neither its cache row nor its writes change, so a delivery costs no replay of them all.
  struct LocalView {
    // Whose writes it shows; another user's view is worked out again.
    std::optional<std::string> uid;
    bool exists = false;
    nlohmann::ordered_json data;
    // How many of that user's writes it applies.
    size_t ownWrites = 0;
  };
  struct QueuedDocument {
    // The document's queued writes, oldest first.
    std::set<qint64> sequences;
    std::optional<LocalView> view;
  };

  // A cached row as the client file holds it, not parsed yet.
  struct StoredRow {
    std::string id;
    bool exists = false;
    std::string data;
  };

  void open();
  void load();
  // The cached documents of `collection`, their rows parsed at the first use: a start reads
  // none of a long list that the first page does not show.
  std::map<std::string, CachedDocument>& cacheOf(const std::string& collection) const;
  void writeCacheRows(const std::string& collection, const CacheRows& rows);
  static std::string encodeWrite(const PendingWrite& write);
  PendingWrite decodeWrite(const std::string& text) const;
  void queue(PendingWrite write);
  // The cached copy as the signed-in user may see it, before any queued write.
  std::pair<bool, nlohmann::ordered_json> visibleCopy(const std::string& collection,
                                                      const std::string& id) const;
  const LocalView& viewOf(const DocumentKey& key, QueuedDocument& queued) const;
  // The view of a document whose cache row changed is worked out again.
  void cacheChanged(const std::string& collection, const std::string& id);

  QString m_path;
  std::function<std::optional<std::string>()> m_currentUid;
  std::unique_ptr<SqliteDatabase> m_client;
  std::string m_clientId;
  std::string m_sessionClientId;
  mutable std::map<std::string, std::map<std::string, CachedDocument>> m_cache;
  // The client file's rows of each collection not used yet.
  mutable std::map<std::string, std::vector<StoredRow>> m_unparsed;
  std::optional<std::string> m_cacheUid;
  // In queue order, which is the order of sequences.
  std::map<qint64, PendingWrite> m_pending;
  mutable std::map<DocumentKey, QueuedDocument> m_queued;
};

}  // namespace meridale
