// DocumentStorage's write path: batches of device writes, each in one transaction.
#include <QDateTime>
#include <algorithm>
#include <map>
#include <utility>

#include "platform/cloud_rules/document_data.h"
#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/stored_document.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// Longest client queue name, the device socket's limit on every path.
constexpr size_t kMaxClientIdBytes = 128;

constexpr const char* kUnstorableMessage = "The document holds text the database cannot store.";
constexpr const char* kTooLargeMessage = "The document is too large for the database.";

// What the database's refusal of one write means for its client.
DocumentStoreError writeRefusal(const PgError& error) {
  // jsonb takes no NUL character in text.
  if (error.sqlState() == "22P05" || error.sqlState() == "22P02" || error.sqlState() == "22021")
    return {DocumentStoreError::kInvalidArgument, kUnstorableMessage};
  // Class 54, a program limit: an index row or a value past what the database holds.
  if (error.sqlState().rfind("54", 0) == 0)
    return {DocumentStoreError::kInvalidArgument, kTooLargeMessage};
  return documentDatabaseFailed(error);
}

// jsonb holds no NUL character in a text or a key: such a document is refused before it
// reaches the database, so it never fails the writes batched with it.
bool holdsNulText(const ordered_json& value) {
  if (value.is_string()) return holdsNul(value.get_ref<const std::string&>());
  if (value.is_array())
    return std::any_of(value.begin(), value.end(),
                       [](const ordered_json& item) { return holdsNulText(item); });
  if (value.is_object())
    for (const auto& [key, item] : value.items())
      if (holdsNul(key) || holdsNulText(item)) return true;
  return false;
}

// A failure of the database itself (connection, timeouts, resources, conflicts), which no
// one write caused: applying the writes again apart would only fail each of them in turn.
bool isDatabaseFailure(const PgError& error) {
  const std::string& state = error.sqlState();
  if (state.size() != 5) return true;
  const std::string kind = state.substr(0, 2);
  return kind == "08" || kind == "25" || kind == "40" || kind == "53" || kind == "55" ||
         kind == "57" || kind == "58";
}

}  // namespace

std::vector<DocumentStorage::WriteAnswer> DocumentStorage::applyAll(
    const std::vector<PendingWrite>& writes) {
  using DocumentKey = std::pair<std::string, std::string>;
  std::vector<WriteAnswer> answers(writes.size());
  std::vector<size_t> valid;
  std::map<std::string, std::optional<long long>> applied;
  std::map<DocumentKey, std::optional<ordered_json>> documents;
  for (size_t i = 0; i < writes.size(); ++i) {
    const DocumentWrite& write = writes[i].write;
    try {
      validateDocumentPath(write.collection, write.id);
      if (writes[i].clientId.size() > kMaxClientIdBytes)
        throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                                 "A client id is longer than 128 bytes.");
      if (holdsNul(writes[i].clientId))
        throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                                 "A client id holds a NUL character.");
    } catch (const DocumentStoreError& error) {
      answers[i].error = error;
      continue;
    }
    valid.push_back(i);
    applied[writes[i].clientId + "/" + writes[i].uid];
    documents[{write.collection, write.id}];
  }
  if (valid.empty()) return answers;

  ordered_json clientKeys = ordered_json::array();
  for (const auto& [key, unused] : applied) clientKeys.push_back(key);
  ordered_json documentKeys = ordered_json::array();
  for (const auto& [key, unused] : documents)
    documentKeys.push_back({{"c", key.first}, {"i", key.second}});
  try {
    // The head row's lock orders this batch after every write before it; the reads come
    // after the lock in statements of their own, so they see every write committed before.
    const auto read = m_db.pipeline(
        {{"BEGIN", {}},
         {"SELECT version FROM change_head WHERE single FOR UPDATE", {}, true},
         {"SELECT a.client_key, a.sequence FROM json_array_elements_text($1::json) AS x(k)"
          " JOIN applied_writes a ON a.client_key = x.k",
          {clientKeys.dump()},
          true},
         {"SELECT d.collection, d.id, d.body FROM json_to_recordset($1::json) AS x(c text, i text)"
          " JOIN documents d ON d.collection = x.c AND d.id = x.i",
          {documentKeys.dump()},
          true}});
    const long long head = read[1].integer(0, 0);
    for (int row = 0; row < read[2].rows(); ++row)
      applied[read[2].text(row, 0)] = read[2].integer(row, 1);
    for (int row = 0; row < read[3].rows(); ++row)
      documents[{read[3].text(row, 0), read[3].text(row, 1)}] =
          parseStoredDocument(read[3].text(row, 2));

    // Each write is judged on the document as the writes before it in the batch left it.
    long long version = head;
    ordered_json changes = ordered_json::array();
    std::map<DocumentKey, ordered_json> finalDocuments;
    std::map<std::string, long long> marks;
    for (const size_t i : valid) {
      const PendingWrite& pending = writes[i];
      const std::string clientKey = pending.clientId + "/" + pending.uid;
      const DocumentKey key{pending.write.collection, pending.write.id};
      std::optional<ordered_json>& existing = documents[key];
      WriteAnswer& answer = answers[i];
      if (const auto& last = applied[clientKey]; last && *last >= pending.sequence) {
        // Sent again after a lost answer: the document as it stands confirms it.
        answer.replayed = true;
        answer.exists = existing.has_value() && !existing->is_discarded();
        if (answer.exists) answer.data = *existing;
        answer.version = version;
        continue;
      }
      auto verdict = judgeWrite(pending.uid, pending.write, existing);
      if ((answer.error = std::move(verdict.error))) continue;
      if (verdict.result && holdsNulText(*verdict.result)) {
        answer.error = DocumentStoreError(DocumentStoreError::kInvalidArgument, kUnstorableMessage);
        continue;
      }
      answer.version = ++version;
      changes.push_back({{"v", version}, {"c", key.first}, {"i", key.second}});
      ordered_json& stored = finalDocuments[key];
      stored = {{"c", key.first}, {"i", key.second}, {"b", nullptr}, {"v", version}};
      if (verdict.result) {
        stored["b"] = verdict.result->dump();
        answer.exists = true;
        answer.data = *verdict.result;
      }
      existing = std::move(verdict.result);
      applied[clientKey] = pending.sequence;
      marks[clientKey] = pending.sequence;
    }
    if (version == head) {
      m_db.rollback();
      return answers;
    }
    ordered_json rows = ordered_json::array();
    for (auto& [key, stored] : finalDocuments) rows.push_back(std::move(stored));
    ordered_json markRows = ordered_json::array();
    for (const auto& [key, sequence] : marks) markRows.push_back({{"k", key}, {"s", sequence}});
    // The documents, the changes, the clients' marks, the head and the notification in one
    // statement, committed in the same round trip.
    m_db.pipeline(
        {{"WITH w AS (SELECT * FROM json_to_recordset($2::json) AS x(c text, i text, b text,"
          " v bigint)),"
          " c AS (INSERT INTO changes (version, collection, id)"
          " SELECT x.v, x.c, x.i FROM json_to_recordset($1::json) AS x(v bigint, c text, i text)),"
          " u AS (INSERT INTO documents (collection, id, body, version)"
          " SELECT c, i, b, v FROM w WHERE b IS NOT NULL ON CONFLICT (collection, id) DO UPDATE"
          " SET body = excluded.body, version = excluded.version),"
          " r AS (DELETE FROM documents d USING w"
          " WHERE w.b IS NULL AND d.collection = w.c AND d.id = w.i),"
          " a AS (INSERT INTO applied_writes (client_key, sequence, last_ms)"
          " SELECT x.k, x.s, $6::bigint FROM json_to_recordset($3::json) AS x(k text, s bigint)"
          " ON CONFLICT (client_key) DO UPDATE SET sequence = excluded.sequence,"
          " last_ms = excluded.last_ms),"
          " h AS (UPDATE change_head SET version = $4::bigint WHERE single)"
          " SELECT pg_notify($5, $4::bigint::text)",
          {changes.dump(), rows.dump(), markRows.dump(), std::to_string(version),
           std::string(kChangeChannel), std::to_string(QDateTime::currentMSecsSinceEpoch())},
          true},
         {"COMMIT", {}}});
  } catch (const PgError& error) {
    m_db.rollback();
    if (isDatabaseFailure(error)) {
      const DocumentStoreError failed = documentDatabaseFailed(error);
      for (const size_t i : valid) answers[i] = WriteAnswer{failed};
      return answers;
    }
    // Whatever the database refused, only the write that caused it may fail: the batch is
    // applied again in two halves, in order, and a half refused again is halved in turn, so
    // the others still commit together rather than one transaction each.
    if (valid.size() > 1) {
      const size_t half = valid.size() / 2;
      for (const auto& [from, to] : {std::pair{size_t(0), half}, {half, valid.size()}}) {
        std::vector<PendingWrite> part;
        for (size_t k = from; k < to; ++k) part.push_back(writes[valid[k]]);
        auto partAnswers = applyAll(part);
        for (size_t k = from; k < to; ++k) answers[valid[k]] = std::move(partAnswers[k - from]);
      }
      return answers;
    }
    answers[valid.front()] = WriteAnswer{};
    answers[valid.front()].error = writeRefusal(error);
  }
  return answers;
}

}  // namespace meridale
