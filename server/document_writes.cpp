// DocumentStorage's write path: batches of device writes, each in one transaction.
#include <QDateTime>
#include <algorithm>
#include <bit>
#include <map>
#include <utility>

#include "platform/cloud_rules/document_data.h"
#include "server/document_storage.h"
#include "server/entity_zone_check.h"
#include "server/pg_connection.h"
#include "server/stored_document.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

using PendingWrite = DocumentStorage::PendingWrite;
using WriteAnswer = DocumentStorage::WriteAnswer;

// Longest client queue name, the device socket's limit on every path.
constexpr size_t kMaxClientIdBytes = 128;

constexpr const char* kUnstorableMessage = "The document holds text the database cannot store.";
constexpr const char* kTooLargeMessage = "The document is too large for the database.";
constexpr const char* kTooManyDocumentsMessage = "The account holds as many documents as it may.";
constexpr const char* kTooManyBytesMessage =
    "The account's documents hold as many bytes as they may.";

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

// A failure of the database itself (connection, timeouts, resources, conflicts) rather than
// of what a write holds. One write may still have caused it (a row another session locks, a
// statement it makes too slow), or none did.
bool isDatabaseFailure(const PgError& error) {
  const std::string& state = error.sqlState();
  if (state.size() != 5) return true;
  const std::string kind = state.substr(0, 2);
  return kind == "08" || kind == "25" || kind == "40" || kind == "53" || kind == "55" ||
         kind == "57" || kind == "58";
}

std::string clientKeyOf(const PendingWrite& write) { return write.clientId + "/" + write.uid; }

WriteAnswer failedAnswer(const DocumentStoreError& error) {
  WriteAnswer answer;
  answer.error = error;
  return answer;
}

// What an account's documents hold together.
struct Usage {
  long long documents = 0;
  long long bytes = 0;
};

// A document as the batch has it, and whom it counts against.
struct StoredDocument {
  std::optional<ordered_json> data;
  std::optional<std::string> account;
  long long bytes = 0;
};

// Applies one batch, retrying the writes of a failed transaction apart until only the write
// that caused the failure fails.
class BatchWriter {
 public:
  BatchWriter(PgConnection& db, const DocumentQuota& quota, const std::vector<PendingWrite>& writes,
              std::vector<WriteAnswer>& answers, size_t count)
      : m_db(db),
        m_quota(quota),
        m_writes(writes),
        m_answers(answers),
        // Halving the batch down to one write fails at most once per halving and once more
        // for that write: a database that fails more often than that fails for itself, and
        // asking it again for every write would only wait for it once each.
        m_databaseFailuresLeft(std::bit_width(count - 1) + 2) {}

  // Applies writes[indices] in their order; a failed transaction is applied again in two
  // halves, in order, and a half that fails again is halved in turn, so the others still
  // commit a few transactions among them.
  void settle(const std::vector<size_t>& indices);

 private:
  // Applies writes[indices] in one transaction and answers them; on a failure, rolled back,
  // returns it.
  std::optional<PgError> commit(const std::vector<size_t>& indices);
  // The refusal of a write that would make `account`'s documents pass their quota, with
  // `document`'s charge moved to it at `bytes`. Only growth is refused, so an account past a
  // lowered quota may still shrink.
  std::optional<DocumentStoreError> quotaRefusal(std::map<std::string, Usage>& usage,
                                                 const StoredDocument& document,
                                                 const std::optional<std::string>& account,
                                                 long long bytes) const;
  // A write answered "unavailable" is sent again, and its client's later ones after it: those
  // in this batch wait with it, since applied now they would make it a replay.
  void fail(size_t index, const DocumentStoreError& error);

  PgConnection& m_db;
  const DocumentQuota& m_quota;
  const std::vector<PendingWrite>& m_writes;
  std::vector<WriteAnswer>& m_answers;
  int m_databaseFailuresLeft;
  // Once the database is given up on, the writes not yet tried fail with this.
  std::optional<DocumentStoreError> m_gaveUp;
  std::map<std::string, DocumentStoreError> m_held;
};

void BatchWriter::settle(const std::vector<size_t>& indices) {
  std::vector<size_t> open;
  for (const size_t i : indices) {
    if (const auto held = m_held.find(clientKeyOf(m_writes[i])); held != m_held.end())
      m_answers[i] = failedAnswer(held->second);
    else
      open.push_back(i);
  }
  if (open.empty()) return;
  if (m_gaveUp) {
    for (const size_t i : open) fail(i, *m_gaveUp);
    return;
  }
  const auto failure = commit(open);
  if (!failure) return;
  if (isDatabaseFailure(*failure) && (--m_databaseFailuresLeft <= 0 || !m_db.reachable())) {
    m_gaveUp = documentDatabaseFailed(*failure);
    for (const size_t i : open) fail(i, *m_gaveUp);
    return;
  }
  if (open.size() == 1) {
    fail(open.front(), writeRefusal(*failure));
    return;
  }
  const auto half = open.begin() + long(open.size() / 2);
  settle({open.begin(), half});
  settle({half, open.end()});
}

void BatchWriter::fail(size_t index, const DocumentStoreError& error) {
  m_answers[index] = failedAnswer(error);
  if (error.code() == DocumentStoreError::kUnavailable)
    m_held.emplace(clientKeyOf(m_writes[index]), error);
}

std::optional<DocumentStoreError> BatchWriter::quotaRefusal(
    std::map<std::string, Usage>& usage, const StoredDocument& document,
    const std::optional<std::string>& account, long long bytes) const {
  if (!account) return std::nullopt;
  const Usage& now = usage[*account];
  const bool counted = document.account == account;
  if (!counted && now.documents + 1 > m_quota.maxDocuments)
    return DocumentStoreError(DocumentStoreError::kResourceExhausted, kTooManyDocumentsMessage);
  const long long after = now.bytes - (counted ? document.bytes : 0) + bytes;
  if (after > now.bytes && after > m_quota.maxBytes)
    return DocumentStoreError(DocumentStoreError::kResourceExhausted, kTooManyBytesMessage);
  return std::nullopt;
}

std::optional<PgError> BatchWriter::commit(const std::vector<size_t>& indices) {
  using DocumentKey = std::pair<std::string, std::string>;
  std::map<std::string, std::optional<long long>> applied;
  std::map<DocumentKey, StoredDocument> documents;
  ordered_json writers = ordered_json::array();
  for (const size_t i : indices) {
    m_answers[i] = WriteAnswer{};
    applied[clientKeyOf(m_writes[i])];
    documents[{m_writes[i].write.collection, m_writes[i].write.id}];
    writers.push_back(m_writes[i].uid);
  }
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
         {"SELECT d.collection, d.id, d.body, d.account"
          " FROM json_to_recordset($1::json) AS x(c text, i text)"
          " JOIN documents d ON d.collection = x.c AND d.id = x.i",
          {documentKeys.dump()},
          true},
         // The quotas of the writers and of whoever the documents count against.
         {"SELECT u.account, u.documents, u.bytes FROM document_usage u WHERE u.account IN ("
          " SELECT x.a FROM json_array_elements_text($1::json) AS x(a) UNION"
          " SELECT d.account FROM json_to_recordset($2::json) AS x(c text, i text)"
          " JOIN documents d ON d.collection = x.c AND d.id = x.i)",
          {writers.dump(), documentKeys.dump()},
          true}});
    const long long head = read[1].integer(0, 0);
    for (int row = 0; row < read[2].rows(); ++row)
      applied[read[2].text(row, 0)] = read[2].integer(row, 1);
    for (int row = 0; row < read[3].rows(); ++row) {
      const std::string body = read[3].text(row, 2);
      documents[{read[3].text(row, 0), read[3].text(row, 1)}] = {
          parseStoredDocument(body),
          read[3].isNull(row, 3) ? std::nullopt : std::optional(read[3].text(row, 3)),
          static_cast<long long>(body.size())};
    }
    std::map<std::string, Usage> usage;
    for (int row = 0; row < read[4].rows(); ++row)
      usage[read[4].text(row, 0)] = {read[4].integer(row, 1), read[4].integer(row, 2)};
    const std::map<std::string, Usage> usageBefore = usage;

    // Each write is judged on the document as the writes before it in the batch left it.
    long long version = head;
    ordered_json changes = ordered_json::array();
    std::map<DocumentKey, ordered_json> finalDocuments;
    std::map<std::string, long long> marks;
    for (const size_t i : indices) {
      const PendingWrite& pending = m_writes[i];
      const std::string clientKey = clientKeyOf(pending);
      const DocumentKey key{pending.write.collection, pending.write.id};
      StoredDocument& existing = documents[key];
      WriteAnswer& answer = m_answers[i];
      if (const auto& last = applied[clientKey]; last && *last >= pending.sequence) {
        // Sent again after a lost answer: the document as it stands confirms it.
        answer.replayed = true;
        answer.exists = existing.data.has_value() && !existing.data->is_discarded();
        if (answer.exists) answer.data = *existing.data;
        answer.version = version;
        continue;
      }
      auto verdict = judgeWrite(pending.uid, pending.write, existing.data);
      if ((answer.error = std::move(verdict.error))) continue;
      if (verdict.result && holdsNulText(*verdict.result)) {
        answer.error = DocumentStoreError(DocumentStoreError::kInvalidArgument, kUnstorableMessage);
        continue;
      }
      if (verdict.result && key.first == "entities" &&
          (answer.error = unknownEntityZone(*verdict.result, existing.data, serverZoneDatabase())))
        continue;
      const std::string body = verdict.result ? verdict.result->dump() : std::string();
      // A document counts against the account that made it; one stored before quotas (or
      // published), against the next account to write it.
      std::optional<std::string> account;
      if (verdict.result) account = existing.account.value_or(pending.uid);
      const long long bytes = verdict.result ? static_cast<long long>(body.size()) : 0;
      if ((answer.error = quotaRefusal(usage, existing, account, bytes))) continue;
      if (existing.account) {
        usage[*existing.account].documents -= 1;
        usage[*existing.account].bytes -= existing.bytes;
      }
      if (account) {
        usage[*account].documents += 1;
        usage[*account].bytes += bytes;
      }

      answer.version = ++version;
      changes.push_back({{"v", version}, {"c", key.first}, {"i", key.second}});
      ordered_json& stored = finalDocuments[key];
      stored = {
          {"c", key.first}, {"i", key.second}, {"b", nullptr}, {"v", version}, {"a", nullptr}};
      if (verdict.result) {
        stored["b"] = body;
        stored["a"] = *account;
        answer.exists = true;
        answer.data = *verdict.result;
      }
      existing = {std::move(verdict.result), account, bytes};
      applied[clientKey] = pending.sequence;
      marks[clientKey] = pending.sequence;
    }
    if (version == head) {
      m_db.rollback();
      return std::nullopt;
    }
    ordered_json rows = ordered_json::array();
    for (auto& [key, stored] : finalDocuments) rows.push_back(std::move(stored));
    ordered_json markRows = ordered_json::array();
    for (const auto& [key, sequence] : marks) markRows.push_back({{"k", key}, {"s", sequence}});
    ordered_json usageRows = ordered_json::array();
    for (const auto& [account, now] : usage) {
      const auto before = usageBefore.find(account);
      const Usage was = before == usageBefore.end() ? Usage{} : before->second;
      if (now.documents != was.documents || now.bytes != was.bytes)
        usageRows.push_back(
            {{"a", account}, {"n", now.documents - was.documents}, {"b", now.bytes - was.bytes}});
    }
    // The documents, the changes, the clients' marks, the accounts' usage, the head and the
    // notification in one statement, committed in the same round trip.
    m_db.pipeline(
        {{"WITH w AS (SELECT * FROM json_to_recordset($2::json) AS x(c text, i text, b text,"
          " v bigint, a text)),"
          " c AS (INSERT INTO changes (version, collection, id)"
          " SELECT x.v, x.c, x.i FROM json_to_recordset($1::json) AS x(v bigint, c text, i text)),"
          " u AS (INSERT INTO documents (collection, id, body, version, account)"
          " SELECT c, i, b, v, a FROM w WHERE b IS NOT NULL ON CONFLICT (collection, id) DO UPDATE"
          " SET body = excluded.body, version = excluded.version, account = excluded.account),"
          " r AS (DELETE FROM documents d USING w"
          " WHERE w.b IS NULL AND d.collection = w.c AND d.id = w.i),"
          " a AS (INSERT INTO applied_writes (client_key, sequence, last_ms)"
          " SELECT x.k, x.s, $6::bigint FROM json_to_recordset($3::json) AS x(k text, s bigint)"
          " ON CONFLICT (client_key) DO UPDATE SET sequence = excluded.sequence,"
          " last_ms = excluded.last_ms),"
          " q AS (INSERT INTO document_usage AS t (account, documents, bytes)"
          " SELECT x.a, x.n, x.b FROM json_to_recordset($7::json) AS x(a text, n bigint, b bigint)"
          " ON CONFLICT (account) DO UPDATE SET documents = t.documents + excluded.documents,"
          " bytes = t.bytes + excluded.bytes),"
          " h AS (UPDATE change_head SET version = $4::bigint WHERE single)"
          " SELECT pg_notify($5, $4::bigint::text)",
          {changes.dump(), rows.dump(), markRows.dump(), std::to_string(version),
           std::string(DocumentStorage::kChangeChannel),
           std::to_string(QDateTime::currentMSecsSinceEpoch()), usageRows.dump()},
          true},
         {"COMMIT", {}}});
  } catch (const PgError& error) {
    m_db.rollback();
    return error;
  }
  return std::nullopt;
}

}  // namespace

std::vector<DocumentStorage::WriteAnswer> DocumentStorage::applyAll(
    const std::vector<PendingWrite>& writes) {
  std::vector<WriteAnswer> answers(writes.size());
  std::vector<size_t> valid;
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
  }
  if (valid.empty()) return answers;
  BatchWriter(m_db, m_quota, writes, answers, valid.size()).settle(valid);
  return answers;
}

}  // namespace meridale
