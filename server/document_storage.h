#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud_rules/document_query.h"
#include "platform/cloud_rules/document_store_error.h"
#include "platform/cloud_rules/document_write.h"
#include "server/pg_schema.h"

namespace meridale {

class PgConnection;
class QueryPageTokens;

/// What one account's documents may hold together: how many, and their bytes as stored. A
/// document counts against the account that made it.
struct DocumentQuota {
  long long maxDocuments = 10'000;
  long long maxBytes = 100LL * 1024 * 1024;
};

/// How query answers are cut into pages.
struct AnswerPaging {
  static constexpr qsizetype kDefaultMaxPageBytes = 10 * 1024 * 1024;
  /// The most bytes of documents one page holds.
  qsizetype maxPageBytes = kDefaultMaxPageBytes;
  /// The key page tokens are signed with; servers on one database share it. Empty: a random
  /// key, for this storage alone.
  QByteArray tokenKey;
};

/// The documents in PostgreSQL: one row per (collection, id) with its JSON as text (as
/// written, so key order survives) and as jsonb (for queries), and a change log whose
/// version grows by one with every applied write. Every access is judged by
/// `DocumentAccessRules` for the requesting user before anything is returned or changed.
class DocumentStorage {
 public:
  /// The notification channel each applied write announces its version on.
  static constexpr const char* kChangeChannel = "meridale_changes";

  /// Brings the schema about unless `schema` says it is done; throws `PgError`. A write past
  /// an account's `quota` is refused with "resource-exhausted".
  explicit DocumentStorage(PgConnection& db, DocumentQuota quota = {}, AnswerPaging paging = {},
                           SchemaStep schema = SchemaStep::ensure);
  ~DocumentStorage();

  /// Creates what the catalogue shows missing of the tables and writes the seed once; throws
  /// `PgError`.
  static void ensureSchema(PgConnection& db);

  struct Read {
    bool exists = false;
    nlohmann::ordered_json data;
    long long version = 0;
  };
  /// The document as `uid` may read it; throws `DocumentStoreError` ("permission-denied",
  /// "data-loss").
  Read read(const std::optional<std::string>& uid, const std::string& collection,
            const std::string& id);

  struct QueryRow {
    std::string id;
    nlohmann::ordered_json data;
  };
  struct QueryResult {
    std::vector<QueryRow> docs;
    /// The change log's version this page was read at.
    long long version = 0;
    /// Where the next page starts, when the answer goes on.
    std::optional<std::string> nextPageToken;
  };
  /// A page of the query's documents in its order: the first, or the one `pageToken` (from
  /// the page before, for this same query) names. A page ends at the last whole document
  /// within the paging's bytes, never inside a run of map or list order values, and each is
  /// a snapshot of its own. "permission-denied" unless its filters prove every answer
  /// readable by `uid`, "invalid-argument" for a token not issued for this query,
  /// "resource-exhausted" when one document, or one such run, alone passes the bytes.
  QueryResult query(const std::optional<std::string>& uid, const DocumentQuery& query,
                    const std::optional<std::string>& pageToken = std::nullopt);

  /// Every page of the query's answer, as `query` would page it, read in one snapshot: each
  /// carries the same version and the token of the next. "resource-exhausted" when the pages
  /// together pass `maxBytes` (of documents as JSON), else as `query`.
  std::vector<QueryResult> queryWhole(const std::optional<std::string>& uid,
                                      const DocumentQuery& query, qsizetype maxBytes);

  struct WriteAnswer {
    std::optional<DocumentStoreError> error;
    bool exists = false;
    nlohmann::ordered_json data;
    /// The change log's version after the write (or the current one for a replay).
    long long version = 0;
    /// The write had been applied before: nothing changed now.
    bool replayed = false;
  };
  /// Applies the client's write `sequence` as `uid`, once: a sequence at or below the last
  /// one applied for this client and user is answered without applying it again.
  WriteAnswer apply(const std::string& uid, const std::string& clientId, long long sequence,
                    const DocumentWrite& write);

  struct PendingWrite {
    std::string uid;
    std::string clientId;
    long long sequence = 0;
    DocumentWrite write;
  };
  /// Applies `writes` in their order in one transaction, each as `apply` would (a refusal or
  /// a replay leaves the others alone), in two round trips for the lot. A transaction that
  /// fails is applied again in parts until only the write that failed it fails.
  std::vector<WriteAnswer> applyAll(const std::vector<PendingWrite>& writes);

  /// Writes `data` whole as "collection/id" past the access rules, as the operator publishing
  /// reference data ("changelogs", which users may not write), replacing the document of that
  /// id; the write is logged and announced like a user's. Returns the change log's version;
  /// throws `DocumentStoreError` ("invalid-argument" for a bad path, "unavailable").
  long long publish(const std::string& collection, const std::string& id,
                    const nlohmann::ordered_json& data);

  /// Removes, inside the caller's transaction, the documents of account `uid`: its own
  /// documents, the entities it owns and its reminders, and takes it off the users of the
  /// entities others share with it, through the change log like a user's writes. Throws
  /// `PgError`.
  void removeAccountDocuments(const std::string& uid);

  struct Change {
    long long version = 0;
    std::string collection;
    std::string id;
    /// The document as it stands now; none when it is gone.
    std::optional<nlohmann::ordered_json> data;
  };
  /// The changes after `version`, oldest first, with their documents as they stand (read
  /// past the rules: for telling which listeners to read again, never for sending); none
  /// when the log was trimmed past `version`, so some of them are no longer known.
  std::optional<std::vector<Change>> changesSince(long long version);
  /// Drops from the change log all but the last `keep` changes.
  void trimChanges(long long keep);
  /// Drops the write marks of clients that wrote nothing for `idleMs`: a client back after
  /// so long may have a write it sent before applied once more.
  void expireAppliedWrites(qint64 idleMs);
  /// How long a client's write marks are kept after its last write, in ms.
  static constexpr qint64 kAppliedWritesKeptMs = 180LL * 24 * 3600'000;
  /// The change log's current version.
  long long headVersion();

 private:
  // Takes `uid` off the "users" of every entity that lists it, in the caller's transaction.
  void removeFromSharedEntities(const std::string& uid);

  PgConnection& m_db;
  DocumentQuota m_quota;
  qsizetype m_maxPageBytes;
  std::unique_ptr<QueryPageTokens> m_pageTokens;
};

}  // namespace meridale
