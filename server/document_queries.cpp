// DocumentStorage's queries: ordered and cut in the database, each answer read in one snapshot.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_data.h"
#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/query_page_tokens.h"
#include "server/stored_document.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

// The jsonb containment a filter implies, to narrow the rows in SQL; every row is then
// checked exactly, so the narrowing may let through more than matches, never less.
std::optional<ordered_json> containmentFor(const QueryFilter& filter) {
  if (filter.value.is_structured() || filter.value.is_null()) return std::nullopt;
  if (filter.op == QueryFilter::Op::equal) return ordered_json{{filter.field, filter.value}};
  if (filter.op == QueryFilter::Op::arrayContains)
    return ordered_json{{filter.field, ordered_json::array({filter.value})}};
  return std::nullopt;
}

constexpr const char* kAnswerTooLargeMessage =
    "The answer is larger than allowed: narrow the query or lower its limit.";
constexpr const char* kOrderValuesTooLongMessage =
    "The answer's order values are too long to page through: narrow the query.";
// Rows a query reads from its cursor at a time.
constexpr int kQueryRowsPerFetch = 64;

// The parts of a query that reach the database as text, which takes no NUL character.
void validateQueryText(const DocumentQuery& query) {
  const bool badCollection =
      query.collection.empty() || query.collection.size() > kMaxPathSegmentBytes ||
      query.collection.find('/') != std::string::npos || holdsNul(query.collection);
  if (badCollection)
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument, "Invalid collection.");
  for (const auto& filter : query.filters)
    if (holdsNul(filter.field) ||
        (filter.value.is_string() && holdsNul(filter.value.get_ref<const std::string&>())))
      throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                               "A query filter holds a NUL character.");
  if (query.orderBy && holdsNul(*query.orderBy))
    throw DocumentStoreError(DocumentStoreError::kInvalidArgument,
                             "A query's order field holds a NUL character.");
}

// The statement that reads a query's answer, from its start or after a page's key: ordered
// in the database as the documents' own order has it (null, booleans, numbers, maps, lists,
// texts; texts and ids by their bytes), so only what the page needs is read. Maps and lists
// tie here by type: a run of them is read whole and ordered exactly in `AnswerPage`. The
// columns: the version, the id, the body, the order value's rank and its printed value.
PgStatement answerStatement(const DocumentQuery& query, const std::optional<QueryPageKey>& after) {
  PgStatement statement{"", {query.collection}};
  auto& params = statement.params;
  auto param = [&params](std::string value) {
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
  };
  std::string where;
  for (const auto& filter : query.filters)
    if (const auto containment = containmentFor(filter))
      where += " AND d.data @> " + param(containment->dump()) + "::jsonb";
  const std::string id = "d.id COLLATE \"C\"";
  std::string rank = "0";
  std::string printed = "NULL";
  std::string order = id;
  if (!query.orderBy) {
    if (after) where += " AND " + id + " > " + param(after->id);
  } else {
    const std::string field = param(*query.orderBy);
    const std::string value = "(d.data -> " + field + ")";
    const std::string type = "jsonb_typeof" + value;
    const std::string direction = query.descending ? " DESC" : "";
    where += " AND jsonb_typeof(d.data) = 'object' AND d.data ? " + field;
    rank = "CASE " + type +
           " WHEN 'null' THEN 0 WHEN 'boolean' THEN 1 WHEN 'number' THEN 2"
           " WHEN 'object' THEN 3 WHEN 'array' THEN 4 ELSE 5 END";
    printed = value + " #>> '{}'";
    // Each type's values in a column of its own, null for the other types.
    const std::string keys[] = {
        "",
        "CASE WHEN " + type + " = 'boolean' THEN " + value + "::boolean END",
        "CASE WHEN " + type + " = 'number' THEN " + value + "::numeric END",
        "",
        "",
        "(CASE WHEN " + type + " = 'string' THEN " + value + " #>> '{}' END) COLLATE \"C\""};
    order = rank + direction + ", " + keys[kBooleanRank] + direction + ", " + keys[kNumberRank] +
            direction + ", " + keys[kTextRank] + direction + ", " + id;
    if (after) {
      // Strictly after the key: a later rank, or the same with a later value, or the same
      // value with a later id. A run of maps or lists ended its page whole.
      const std::string later = query.descending ? " < " : " > ";
      const std::string laterRank = rank + later + std::to_string(after->rank);
      if (after->rank == kMapRank || after->rank == kListRank) {
        where += " AND " + laterRank;
      } else {
        std::string tie = id + " > " + param(after->id);
        if (after->rank != kNullRank) {
          const std::string cast = after->rank == kBooleanRank  ? "::boolean"
                                   : after->rank == kNumberRank ? "::numeric"
                                                                : "::text";
          const std::string& key = keys[after->rank];
          const std::string at = param(after->value) + cast;
          tie = "(" + key + later + at + " OR (" + key + " = " + at + " AND " + tie + "))";
        }
        where += " AND (" + laterRank + " OR (" + rank + " = " + std::to_string(after->rank) +
                 " AND " + tie + "))";
      }
    }
  }
  statement.sql = "SELECT h.version, d.id, d.body, " + rank + ", " + printed +
                  " FROM change_head h LEFT JOIN documents d ON d.collection = $1" + where +
                  " WHERE h.single ORDER BY " + order;
  return statement;
}

// A page of an answer as its rows arrive in the database's order: whole documents up to the
// page's bytes, a run of maps or lists taken whole or left to the next page.
class AnswerPage {
 public:
  AnswerPage(const DocumentQuery& query, std::optional<int> left, qsizetype maxBytes)
      : m_query(query), m_left(left), m_maxBytes(maxBytes) {}

  /// Takes the next matching document, of `bytes` as stored; false once the page is full
  /// or the answer complete. Throws "resource-exhausted" for a document or run alone past
  /// the page's bytes.
  bool take(DocumentSnapshot doc, QueryPageKey key, qsizetype bytes) {
    const bool inRun = key.rank == kMapRank || key.rank == kListRank;
    if (!m_run.empty() && (!inRun || key.rank != m_runRank) && !settleRun()) return false;
    if (m_run.empty() && m_left && qsizetype(m_docs.size()) >= *m_left) return false;
    if (inRun) {
      // Read whole to be ordered exactly, so it must fit a page of its own.
      m_runBytes += bytes;
      if (m_runBytes > m_maxBytes) throw tooLarge();
      m_runRank = key.rank;
      m_run.push_back({std::move(doc), std::move(key)});
      return true;
    }
    if (m_bytes + bytes > m_maxBytes) {
      if (m_docs.empty()) throw tooLarge();
      endPage();
      return false;
    }
    m_bytes += bytes;
    m_docs.push_back({std::move(doc), std::move(key)});
    return true;
  }
  /// After the last row.
  void finish() {
    if (!m_run.empty()) settleRun();
  }

  std::vector<DocumentSnapshot> docs() && {
    std::vector<DocumentSnapshot> docs;
    for (auto& entry : m_docs) docs.push_back(std::move(entry.doc));
    return docs;
  }
  /// Where the next page starts; none when the answer is complete.
  const std::optional<QueryPageKey>& next() const { return m_next; }

 private:
  struct Entry {
    DocumentSnapshot doc;
    QueryPageKey key;
  };

  static DocumentStoreError tooLarge() {
    return DocumentStoreError(DocumentStoreError::kResourceExhausted, kAnswerTooLargeMessage);
  }

  // Orders the run that just ended and takes it as far as the limit allows, or ends the page
  // before it when it does not fit; false then.
  bool settleRun() {
    if (m_bytes + m_runBytes > m_maxBytes) {
      endPage();
      return false;
    }
    std::vector<DocumentSnapshot> run;
    for (auto& entry : m_run) run.push_back(std::move(entry.doc));
    DocumentQuery ordering = m_query;
    ordering.limit = m_left ? std::optional(*m_left - int(m_docs.size())) : std::nullopt;
    orderAndLimit(run, ordering);
    for (auto& doc : run) m_docs.push_back({std::move(doc), {m_runRank, "", "", std::nullopt}});
    m_bytes += m_runBytes;
    m_run.clear();
    m_runBytes = 0;
    return true;
  }

  // Ends the page at its last document whose key fits a token; those after it go to the
  // next page.
  void endPage() {
    while (!m_docs.empty() && m_docs.back().key.value.size() > QueryPageTokens::kMaxKeyValueBytes)
      m_docs.pop_back();
    if (m_docs.empty())
      throw DocumentStoreError(DocumentStoreError::kResourceExhausted, kOrderValuesTooLongMessage);
    m_next = m_docs.back().key;
    if (m_left) m_next->left = *m_left - int(m_docs.size());
  }

  const DocumentQuery& m_query;
  std::optional<int> m_left;
  qsizetype m_maxBytes;
  std::vector<Entry> m_docs;
  qsizetype m_bytes = 0;
  std::vector<Entry> m_run;
  int m_runRank = kNullRank;
  qsizetype m_runBytes = 0;
  std::optional<QueryPageKey> m_next;
};

// One page of the answer after `after`, read inside the caller's transaction through a
// cursor it closes again.
struct PageRead {
  std::vector<DocumentSnapshot> docs;
  std::optional<QueryPageKey> next;
  long long version = 0;
};

PageRead readPage(PgConnection& db, const DocumentQuery& query,
                  const std::optional<QueryPageKey>& after, qsizetype maxPageBytes) {
  const PgStatement statement = answerStatement(query, after);
  AnswerPage page(query, after ? after->left : query.limit, maxPageBytes);
  PageRead read;
  db.exec("DECLARE answer NO SCROLL CURSOR FOR " + statement.sql, statement.params);
  bool full = false;
  while (!full) {
    const auto rows = db.exec("FETCH " + std::to_string(kQueryRowsPerFetch) + " FROM answer");
    for (int i = 0; i < rows.rows() && !full; ++i) {
      read.version = rows.integer(i, 0);
      if (rows.isNull(i, 1)) continue;
      const std::string body = rows.text(i, 2);
      auto data = parseStoredDocument(body);
      if (data.is_discarded() || !matchesQuery(data, query)) continue;
      QueryPageKey key;
      key.rank = int(rows.integer(i, 3));
      if (!rows.isNull(i, 4) && key.rank != kMapRank && key.rank != kListRank)
        key.value = rows.text(i, 4);
      if (key.rank != kMapRank && key.rank != kListRank) key.id = rows.text(i, 1);
      DocumentSnapshot doc{query.collection, rows.text(i, 1), true, std::move(data)};
      full = !page.take(std::move(doc), std::move(key), qsizetype(body.size()));
    }
    if (full) break;
    if (rows.rows() < kQueryRowsPerFetch) {
      page.finish();
      break;
    }
  }
  db.exec("CLOSE answer");
  read.next = page.next();
  read.docs = std::move(page).docs();
  return read;
}

// A page as read, with its next token, once `uid` is shown to read every document.
DocumentStorage::QueryResult pageResult(QueryPageTokens& tokens,
                                        const std::optional<std::string>& uid,
                                        const DocumentQuery& query, PageRead& read) {
  DocumentStorage::QueryResult result;
  result.version = read.version;
  if (read.next) result.nextPageToken = tokens.issue(query, *read.next);
  for (auto& doc : read.docs) {
    if (!DocumentAccessRules::canRead(uid, doc.collection, doc.id, doc.data))
      throw permissionDeniedError();
    result.docs.push_back({std::move(doc.id), std::move(doc.data)});
  }
  return result;
}

}  // namespace

DocumentStorage::QueryResult DocumentStorage::query(const std::optional<std::string>& uid,
                                                    const DocumentQuery& query,
                                                    const std::optional<std::string>& pageToken) {
  validateQueryText(query);
  // Judged on the query alone, on every page, so a refusal tells nothing about what is
  // stored and a token reaches nothing the query could not.
  if (!DocumentAccessRules::canQuery(uid, query)) throw permissionDeniedError();
  std::optional<QueryPageKey> after;
  if (pageToken) after = m_pageTokens->read(query, *pageToken);
  PageRead read;
  try {
    // One cursor sees one snapshot: the rows and the version they belong to.
    m_db.transaction([&] { read = readPage(m_db, query, after, m_maxPageBytes); });
  } catch (const PgError& error) {
    throw documentDatabaseFailed(error);
  }
  return pageResult(*m_pageTokens, uid, query, read);
}

std::vector<DocumentStorage::QueryResult> DocumentStorage::queryWhole(
    const std::optional<std::string>& uid, const DocumentQuery& query, qsizetype maxBytes) {
  validateQueryText(query);
  if (!DocumentAccessRules::canQuery(uid, query)) throw permissionDeniedError();
  std::vector<PageRead> reads;
  try {
    // Every page in one snapshot: the pages put together are the answer at one version.
    m_db.transaction([&] {
      m_db.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
      std::optional<QueryPageKey> after;
      qsizetype bytes = 0;
      do {
        reads.push_back(readPage(m_db, query, after, m_maxPageBytes));
        for (const auto& doc : reads.back().docs) bytes += qsizetype(doc.data.dump().size());
        if (bytes > maxBytes)
          throw DocumentStoreError(DocumentStoreError::kResourceExhausted, kAnswerTooLargeMessage);
        after = reads.back().next;
      } while (after);
    });
  } catch (const PgError& error) {
    throw documentDatabaseFailed(error);
  }
  std::vector<QueryResult> pages;
  for (auto& read : reads) pages.push_back(pageResult(*m_pageTokens, uid, query, read));
  return pages;
}

}  // namespace meridale
