#include "server/document_storage.h"

#include <QDateTime>
#include <algorithm>
#include <map>
#include <utility>

#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_seed.h"
#include "server/pg_connection.h"
#include "server/pg_schema.h"
#include "server/query_page_tokens.h"
#include "server/stored_document.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// Serialises the schema set-up of processes starting at once.
constexpr const char* kSchemaLockKey = "7305816001";

}  // namespace

DocumentStorage::DocumentStorage(PgConnection& db, DocumentQuota quota, AnswerPaging paging,
                                 SchemaStep schema)
    : m_db(db),
      m_quota(quota),
      m_maxPageBytes(paging.maxPageBytes),
      m_pageTokens(std::make_unique<QueryPageTokens>(
          paging.tokenKey.isEmpty() ? AuthCrypto::randomBytes(32) : paging.tokenKey)) {
  if (schema == SchemaStep::ensure) ensureSchema(m_db);
}

void DocumentStorage::ensureSchema(PgConnection& db) {
  PgSchema::apply(db, kSchemaLockKey, [](PgSchema& schema) {
    PgConnection& db = schema.db();
    schema.unless(schema.hasTable("documents"),
                  "CREATE TABLE documents ("
                  " collection text NOT NULL, id text NOT NULL, body text NOT NULL,"
                  " data jsonb GENERATED ALWAYS AS (body::jsonb) STORED,"
                  " version bigint NOT NULL, PRIMARY KEY (collection, id))");
    schema.unless(schema.hasIndex("documents_data"),
                  "CREATE INDEX documents_data ON documents USING gin (data)");
    schema.unless(schema.hasTable("changes"),
                  "CREATE TABLE changes ("
                  " version bigint PRIMARY KEY, collection text NOT NULL, id text NOT NULL)");
    // One row: taking it in a write's transaction orders the writes, so versions commit
    // in the order they are handed out and a reader never skips one still in flight.
    if (!schema.hasTable("change_head")) {
      db.exec(
          "CREATE TABLE change_head ("
          " single boolean PRIMARY KEY DEFAULT true CHECK (single), version bigint NOT NULL)");
      db.exec("INSERT INTO change_head (single, version) VALUES (true, 0)");
    }
    schema.unless(schema.hasTable("applied_writes"),
                  "CREATE TABLE applied_writes ("
                  " client_key text PRIMARY KEY, sequence bigint NOT NULL)");
    // When each client last wrote, so the marks of clients long gone can go; marks kept from
    // before count from now.
    schema.unless(schema.hasColumn("applied_writes", "last_ms"),
                  "ALTER TABLE applied_writes ADD COLUMN last_ms bigint NOT NULL"
                  " DEFAULT (extract(epoch from now()) * 1000)::bigint");
    schema.unless(schema.hasIndex("applied_writes_by_time"),
                  "CREATE INDEX applied_writes_by_time ON applied_writes (last_ms)");
    // Whom each document counts against, and what each account's documents hold together,
    // kept in the writes' own transactions so no write counts them afresh. Documents stored
    // before quotas count against no one until written again.
    schema.unless(schema.hasColumn("documents", "account"),
                  "ALTER TABLE documents ADD COLUMN account text");
    schema.unless(schema.hasTable("document_usage"),
                  "CREATE TABLE document_usage (account text PRIMARY KEY,"
                  " documents bigint NOT NULL, bytes bigint NOT NULL)");
    schema.unless(schema.hasTable("seeds"), "CREATE TABLE seeds (name text PRIMARY KEY)");
    if (db.exec("SELECT 1 FROM seeds WHERE name = $1", {kDocumentSeedName}).rows() > 0) return;
    db.exec("INSERT INTO seeds (name) VALUES ($1)", {kDocumentSeedName});
    for (const auto& document : seededDocuments())
      db.exec(
          "INSERT INTO documents (collection, id, body, version) VALUES ($1, $2, $3, 0)"
          " ON CONFLICT DO NOTHING",
          {document.collection, document.id, document.data.dump()});
  });
}

DocumentStorage::~DocumentStorage() = default;

DocumentStorage::Read DocumentStorage::read(const std::optional<std::string>& uid,
                                            const std::string& collection, const std::string& id) {
  validateDocumentPath(collection, id);
  Read answer;
  std::optional<ordered_json> row;
  try {
    // One statement sees one snapshot: the row and the version it belongs to.
    const auto rows = m_db.execPrepared(
        "SELECT h.version, d.body FROM change_head h LEFT JOIN documents d"
        " ON d.collection = $1 AND d.id = $2 WHERE h.single",
        {collection, id});
    answer.version = rows.integer(0, 0);
    if (!rows.isNull(0, 1)) row = parseStoredDocument(rows.text(0, 1));
  } catch (const PgError& error) {
    throw documentDatabaseFailed(error);
  }
  const bool unreadable = row && row->is_discarded();
  if (unreadable) row = ordered_json::object();
  if (!DocumentAccessRules::canRead(uid, collection, id, row)) throw permissionDeniedError();
  if (unreadable) throw dataLossError(collection, id);
  answer.exists = row.has_value();
  if (row) answer.data = std::move(*row);
  return answer;
}

DocumentStorage::WriteAnswer DocumentStorage::apply(const std::string& uid,
                                                    const std::string& clientId, long long sequence,
                                                    const DocumentWrite& write) {
  validateDocumentPath(write.collection, write.id);
  return applyAll({PendingWrite{uid, clientId, sequence, write}}).front();
}

long long DocumentStorage::publish(const std::string& collection, const std::string& id,
                                   const ordered_json& data) {
  validateDocumentPath(collection, id);
  long long version = 0;
  try {
    m_db.transaction([&] {
      // The head row's lock orders the write among the users' writes.
      version = m_db.exec(
                        "UPDATE change_head SET version = version + 1 WHERE single"
                        " RETURNING version")
                    .integer(0, 0);
      const std::string versionText = std::to_string(version);
      m_db.exec("INSERT INTO changes (version, collection, id) VALUES ($1::bigint, $2, $3)",
                {versionText, collection, id});
      // The operator's document counts against no account: one it replaces no longer does.
      m_db.exec(
          "UPDATE document_usage u SET documents = u.documents - 1,"
          " bytes = u.bytes - octet_length(d.body) FROM documents d"
          " WHERE d.collection = $1 AND d.id = $2 AND u.account = d.account",
          {collection, id});
      m_db.exec(
          "INSERT INTO documents (collection, id, body, version) VALUES ($1, $2, $3, $4::bigint)"
          " ON CONFLICT (collection, id) DO UPDATE SET body = excluded.body,"
          " version = excluded.version, account = NULL",
          {collection, id, data.dump(), versionText});
      m_db.exec("SELECT pg_notify($1, $2)", {std::string(kChangeChannel), versionText});
    });
  } catch (const PgError& error) {
    throw documentDatabaseFailed(error);
  }
  return version;
}

void DocumentStorage::removeAccountDocuments(const std::string& uid) {
  // The head row's lock orders the removals among the users' writes.
  const std::string head =
      m_db.exec("SELECT version FROM change_head WHERE single FOR UPDATE").text(0, 0);
  // Whose a document is, as the access rules tell it.
  m_db.exec(
      "WITH gone AS (DELETE FROM documents WHERE"
      " (collection IN ('accounts', 'onboarding', 'entities') AND id = $1)"
      " OR (collection = 'entities' AND data @> jsonb_build_object('owner', $1::text))"
      " OR (collection = 'reminders' AND data @> jsonb_build_object('userId', $1::text))"
      " RETURNING collection, id, account, octet_length(body) AS bytes),"
      " n AS (SELECT collection, id, $2::bigint + row_number() OVER () AS v FROM gone),"
      " q AS (UPDATE document_usage u SET documents = u.documents - g.documents,"
      " bytes = u.bytes - g.bytes FROM (SELECT account, count(*) AS documents,"
      " sum(bytes) AS bytes FROM gone GROUP BY account) g WHERE u.account = g.account),"
      " c AS (INSERT INTO changes (version, collection, id) SELECT v, collection, id FROM n),"
      " h AS (UPDATE change_head SET version = (SELECT max(v) FROM n)"
      " WHERE single AND EXISTS (SELECT 1 FROM n))"
      " SELECT pg_notify($3, max(v)::text) FROM n HAVING count(*) > 0",
      {uid, head, std::string(kChangeChannel)});
  removeFromSharedEntities(uid);
  // Its usage, unless it made documents that others keep.
  m_db.exec("DELETE FROM document_usage WHERE account = $1 AND documents = 0", {uid});
  // Its write marks, named "<client>/<uid>".
  m_db.exec("DELETE FROM applied_writes WHERE right(client_key, length($1) + 1) = '/' || $1",
            {uid});
}

void DocumentStorage::removeFromSharedEntities(const std::string& uid) {
  const auto shared = m_db.exec(
      "SELECT id, body, account FROM documents WHERE collection = 'entities'"
      " AND data @> jsonb_build_object('users', jsonb_build_array($1::text))",
      {uid});
  if (shared.rows() == 0) return;
  // The head row is held since the removals before: versions go on from it.
  long long version = headVersion();
  ordered_json rows = ordered_json::array();
  // The bytes each document's account no longer holds.
  std::map<std::string, long long> shrunk;
  for (int i = 0; i < shared.rows(); ++i) {
    ordered_json data = parseStoredDocument(shared.text(i, 1));
    if (!data.is_object() || !data.contains("users") || !data["users"].is_array()) continue;
    // The stored text keeps its key order; only the departed user leaves the list.
    ordered_json& users = data["users"];
    users.erase(std::remove(users.begin(), users.end(), ordered_json(uid)), users.end());
    const std::string body = data.dump();
    if (!shared.isNull(i, 2))
      shrunk[shared.text(i, 2)] +=
          static_cast<long long>(shared.text(i, 1).size()) - static_cast<long long>(body.size());
    rows.push_back({{"i", shared.text(i, 0)}, {"b", body}, {"v", ++version}});
  }
  if (rows.empty()) return;
  ordered_json usage = ordered_json::array();
  for (const auto& [account, bytes] : shrunk) usage.push_back({{"a", account}, {"b", bytes}});
  m_db.exec(
      "WITH w AS (SELECT * FROM json_to_recordset($1::json) AS x(i text, b text, v bigint)),"
      " u AS (UPDATE documents d SET body = w.b, version = w.v FROM w"
      " WHERE d.collection = 'entities' AND d.id = w.i),"
      " c AS (INSERT INTO changes (version, collection, id) SELECT v, 'entities', i FROM w),"
      " q AS (UPDATE document_usage t SET bytes = t.bytes - x.b"
      " FROM json_to_recordset($4::json) AS x(a text, b bigint) WHERE t.account = x.a),"
      " h AS (UPDATE change_head SET version = $2::bigint WHERE single)"
      " SELECT pg_notify($3, $2::bigint::text)",
      {rows.dump(), std::to_string(version), std::string(kChangeChannel), usage.dump()});
}

std::optional<std::vector<DocumentStorage::Change>> DocumentStorage::changesSince(
    long long version) {
  // The head in the same snapshot tells a log trimmed past `version` from one with nothing new.
  const auto rows = m_db.execPrepared(
      "SELECT h.version, c.version, c.collection, c.id, d.body FROM change_head h"
      " LEFT JOIN changes c ON c.version > $1"
      " LEFT JOIN documents d ON d.collection = c.collection AND d.id = c.id"
      " WHERE h.single ORDER BY c.version",
      {std::to_string(version)});
  std::vector<Change> changes;
  for (int i = 0; i < rows.rows(); ++i) {
    if (rows.isNull(i, 1)) continue;
    Change change{rows.integer(i, 1), rows.text(i, 2), rows.text(i, 3), std::nullopt};
    if (!rows.isNull(i, 4)) change.data = parseStoredDocument(rows.text(i, 4));
    changes.push_back(std::move(change));
  }
  const long long head = rows.integer(0, 0);
  // Versions are handed out one by one, so a complete log starts right after `version`.
  const bool complete = changes.empty() ? head <= version : changes.front().version == version + 1;
  if (!complete) return std::nullopt;
  return changes;
}

void DocumentStorage::expireAppliedWrites(qint64 idleMs) {
  m_db.execPrepared("DELETE FROM applied_writes WHERE last_ms < $1::bigint",
                    {std::to_string(QDateTime::currentMSecsSinceEpoch() - idleMs)});
}

void DocumentStorage::trimChanges(long long keep) {
  m_db.execPrepared(
      "DELETE FROM changes WHERE version <= (SELECT version FROM change_head WHERE single) - $1",
      {std::to_string(keep)});
}

long long DocumentStorage::headVersion() {
  return m_db.execPrepared("SELECT version FROM change_head WHERE single").integer(0, 0);
}

}  // namespace meridale
