#include "server/document_storage.h"

#include "packages/tamsel/bounded_json.h"
#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_data.h"
#include "platform/cloud_rules/document_seed.h"
#include "server/pg_connection.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// Serialises the schema set-up of processes starting at once.
constexpr const char* kSchemaLockKey = "7305816001";

ordered_json parseStored(const std::string& text) {
  try {
    return parseBoundedJsonOrDiscarded(text);
  } catch (const std::exception&) {
    return ordered_json(ordered_json::value_t::discarded);
  }
}

// The jsonb containment a filter implies, to narrow the rows in SQL; every row is then
// checked exactly, so the narrowing may let through more than matches, never less.
std::optional<ordered_json> containmentFor(const QueryFilter& filter) {
  if (filter.value.is_structured() || filter.value.is_null()) return std::nullopt;
  if (filter.op == QueryFilter::Op::equal) return ordered_json{{filter.field, filter.value}};
  if (filter.op == QueryFilter::Op::arrayContains)
    return ordered_json{{filter.field, ordered_json::array({filter.value})}};
  return std::nullopt;
}

DocumentStoreError unavailable(const std::string& what) {
  return {DocumentStoreError::kUnavailable, "The document database failed: " + what};
}

}  // namespace

DocumentStorage::DocumentStorage(PgConnection& db) : m_db(db) {
  m_db.transaction([&] {
    m_db.exec("SELECT pg_advisory_xact_lock(" + std::string(kSchemaLockKey) + ")");
    m_db.exec(
        "CREATE TABLE IF NOT EXISTS documents ("
        " collection text NOT NULL, id text NOT NULL, body text NOT NULL,"
        " data jsonb GENERATED ALWAYS AS (body::jsonb) STORED,"
        " version bigint NOT NULL, PRIMARY KEY (collection, id))");
    m_db.exec("CREATE INDEX IF NOT EXISTS documents_data ON documents USING gin (data)");
    m_db.exec(
        "CREATE TABLE IF NOT EXISTS changes ("
        " version bigint PRIMARY KEY, collection text NOT NULL, id text NOT NULL)");
    // One row: taking it in a write's transaction orders the writes, so versions commit
    // in the order they are handed out and a reader never skips one still in flight.
    m_db.exec(
        "CREATE TABLE IF NOT EXISTS change_head ("
        " single boolean PRIMARY KEY DEFAULT true CHECK (single), version bigint NOT NULL)");
    m_db.exec("INSERT INTO change_head (single, version) VALUES (true, 0) ON CONFLICT DO NOTHING");
    m_db.exec(
        "CREATE TABLE IF NOT EXISTS applied_writes ("
        " client_key text PRIMARY KEY, sequence bigint NOT NULL)");
    m_db.exec("CREATE TABLE IF NOT EXISTS seeds (name text PRIMARY KEY)");
    const auto claimed =
        m_db.exec("INSERT INTO seeds (name) VALUES ($1) ON CONFLICT DO NOTHING RETURNING name",
                  {kDocumentSeedName});
    if (claimed.rows() > 0)
      for (const auto& document : seededDocuments())
        m_db.exec(
            "INSERT INTO documents (collection, id, body, version) VALUES ($1, $2, $3, 0)"
            " ON CONFLICT DO NOTHING",
            {document.collection, document.id, document.data.dump()});
  });
}

DocumentStorage::Read DocumentStorage::read(const std::optional<std::string>& uid,
                                            const std::string& collection, const std::string& id) {
  validateDocumentPath(collection, id);
  Read answer;
  std::optional<ordered_json> row;
  try {
    // One statement sees one snapshot: the row and the version it belongs to.
    const auto rows = m_db.exec(
        "SELECT h.version, d.body FROM change_head h LEFT JOIN documents d"
        " ON d.collection = $1 AND d.id = $2 WHERE h.single",
        {collection, id});
    answer.version = rows.integer(0, 0);
    if (!rows.isNull(0, 1)) row = parseStored(rows.text(0, 1));
  } catch (const PgError& error) {
    throw unavailable(error.what());
  }
  const bool unreadable = row && row->is_discarded();
  if (unreadable) row = ordered_json::object();
  if (!DocumentAccessRules::canRead(uid, collection, id, row)) throw permissionDeniedError();
  if (unreadable) throw dataLossError(collection, id);
  answer.exists = row.has_value();
  if (row) answer.data = std::move(*row);
  return answer;
}

DocumentStorage::QueryResult DocumentStorage::query(const std::optional<std::string>& uid,
                                                    const DocumentQuery& query) {
  if (query.collection.empty() || query.collection.find('/') != std::string::npos)
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument, "Invalid collection.");
  // Judged on the query alone, so a refusal tells nothing about what is stored.
  if (!DocumentAccessRules::canQuery(uid, query)) throw permissionDeniedError();
  std::string sql =
      "SELECT h.version, d.id, d.body FROM change_head h LEFT JOIN documents d"
      " ON d.collection = $1";
  std::vector<PgParam> params{query.collection};
  for (const auto& filter : query.filters) {
    const auto containment = containmentFor(filter);
    if (!containment) continue;
    params.push_back(containment->dump());
    sql += " AND d.data @> $" + std::to_string(params.size()) + "::jsonb";
  }
  sql += " WHERE h.single";
  QueryResult result;
  std::vector<DocumentSnapshot> docs;
  try {
    // One statement sees one snapshot: the rows and the version they belong to.
    const auto rows = m_db.exec(sql, params);
    for (int i = 0; i < rows.rows(); ++i) {
      result.version = rows.integer(i, 0);
      if (rows.isNull(i, 1)) continue;
      auto data = parseStored(rows.text(i, 2));
      if (data.is_discarded() || !matchesQuery(data, query)) continue;
      DocumentSnapshot doc;
      doc.collection = query.collection;
      doc.id = rows.text(i, 1);
      doc.exists = true;
      doc.data = std::move(data);
      docs.push_back(std::move(doc));
    }
  } catch (const PgError& error) {
    throw unavailable(error.what());
  }
  for (const auto& doc : docs)
    if (!DocumentAccessRules::canRead(uid, doc.collection, doc.id, doc.data))
      throw permissionDeniedError();
  orderAndLimit(docs, query);
  for (auto& doc : docs) result.docs.push_back({std::move(doc.id), std::move(doc.data)});
  return result;
}

DocumentStorage::WriteAnswer DocumentStorage::apply(const std::string& uid,
                                                    const std::string& clientId, long long sequence,
                                                    const DocumentWrite& write) {
  validateDocumentPath(write.collection, write.id);
  WriteAnswer answer;
  const std::string clientKey = clientId + "/" + uid;
  // A refusal is no error of the transaction: it ends in a rollback all the same.
  struct Refused {};
  try {
    m_db.transaction([&] {
      // Taking the head row first orders this write after every one before it, so the
      // document read with it cannot change before this transaction ends.
      const auto head = m_db.exec(
          "UPDATE change_head SET version = version + 1 WHERE single RETURNING version,"
          " (SELECT sequence FROM applied_writes WHERE client_key = $1),"
          " (SELECT body FROM documents WHERE collection = $2 AND id = $3)",
          {clientKey, write.collection, write.id});
      const long long version = head.integer(0, 0);
      std::optional<ordered_json> existing;
      if (!head.isNull(0, 2)) existing = parseStored(head.text(0, 2));
      if (!head.isNull(0, 1) && head.integer(0, 1) >= sequence) {
        // Sent again after a lost answer: the document as it stands confirms it.
        answer.replayed = true;
        answer.exists = existing.has_value() && !existing->is_discarded();
        if (answer.exists) answer.data = std::move(*existing);
        answer.version = version - 1;
        throw Refused{};
      }
      auto verdict = judgeWrite(uid, write, existing);
      if ((answer.error = std::move(verdict.error))) throw Refused{};
      // The document, the change, the client's mark and the notification in one statement.
      const std::string log =
          " c AS (INSERT INTO changes (version, collection, id) VALUES ($3, $1, $2)),"
          " a AS (INSERT INTO applied_writes (client_key, sequence) VALUES ($4, $5)"
          " ON CONFLICT (client_key) DO UPDATE SET sequence = excluded.sequence)"
          " SELECT pg_notify($6, $3::bigint::text)";
      std::vector<PgParam> params{write.collection,         write.id,
                                  std::to_string(version),  clientKey,
                                  std::to_string(sequence), kChangeChannel};
      if (verdict.result) {
        params.push_back(verdict.result->dump());
        m_db.exec(
            "WITH d AS (INSERT INTO documents (collection, id, body, version)"
            " VALUES ($1, $2, $7, $3) ON CONFLICT (collection, id) DO UPDATE SET"
            " body = excluded.body, version = excluded.version)," +
                log,
            params);
        answer.exists = true;
        answer.data = std::move(*verdict.result);
      } else {
        m_db.exec("WITH d AS (DELETE FROM documents WHERE collection = $1 AND id = $2)," + log,
                  params);
      }
      answer.version = version;
    });
  } catch (const Refused&) {
  } catch (const PgError& error) {
    // jsonb takes no NUL character in text: the write is refused, not the server broken.
    if (error.sqlState() == "22P05" || error.sqlState() == "22P02")
      answer.error = DocumentStoreError(DocumentStoreError::kInvalidArgument,
                                        "The document holds text the database cannot store.");
    else
      answer.error = unavailable(error.what());
  }
  return answer;
}

std::vector<DocumentStorage::Change> DocumentStorage::changesSince(long long version) {
  const auto rows = m_db.exec(
      "SELECT c.version, c.collection, c.id, d.body FROM changes c LEFT JOIN documents d"
      " ON d.collection = c.collection AND d.id = c.id WHERE c.version > $1 ORDER BY c.version",
      {std::to_string(version)});
  std::vector<Change> changes;
  for (int i = 0; i < rows.rows(); ++i) {
    Change change{rows.integer(i, 0), rows.text(i, 1), rows.text(i, 2), std::nullopt};
    if (!rows.isNull(i, 3)) change.data = parseStored(rows.text(i, 3));
    changes.push_back(std::move(change));
  }
  return changes;
}

long long DocumentStorage::headVersion() {
  return m_db.exec("SELECT version FROM change_head WHERE single").integer(0, 0);
}

}  // namespace meridale
