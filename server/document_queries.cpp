// DocumentStorage's queries: ordered and cut in the database, each answer read in one snapshot.
#include <optional>
#include <string>
#include <vector>

#include "platform/cloud_rules/document_access_rules.h"
#include "platform/cloud_rules/document_data.h"
#include "server/document_storage.h"
#include "server/pg_connection.h"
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

}  // namespace

DocumentStorage::QueryResult DocumentStorage::query(const std::optional<std::string>& uid,
                                                    const DocumentQuery& query) {
  validateQueryText(query);
  // Judged on the query alone, so a refusal tells nothing about what is stored.
  if (!DocumentAccessRules::canQuery(uid, query)) throw permissionDeniedError();
  std::vector<PgParam> params{query.collection};
  std::string where;
  for (const auto& filter : query.filters) {
    const auto containment = containmentFor(filter);
    if (!containment) continue;
    params.push_back(containment->dump());
    where += " AND d.data @> $" + std::to_string(params.size()) + "::jsonb";
  }
  // Ordered in the database as the documents' own order has it (null, booleans, numbers,
  // maps, lists, texts; texts and ids by their bytes), so only what the answer needs is read.
  // Maps and lists tie here by type: a run of them is read whole and ordered exactly below.
  std::string rank = "0";
  std::string order = "d.id COLLATE \"C\"";
  if (query.orderBy) {
    params.push_back(*query.orderBy);
    const std::string field = "$" + std::to_string(params.size());
    const std::string value = "(d.data -> " + field + ")";
    const std::string type = "jsonb_typeof" + value;
    const std::string direction = query.descending ? " DESC" : "";
    where += " AND jsonb_typeof(d.data) = 'object' AND d.data ? " + field;
    rank = "CASE " + type +
           " WHEN 'null' THEN 0 WHEN 'boolean' THEN 1 WHEN 'number' THEN 2"
           " WHEN 'object' THEN 3 WHEN 'array' THEN 4 ELSE 5 END";
    order = rank + direction + ", CASE WHEN " + type + " = 'boolean' THEN " + value +
            "::boolean END" + direction + ", CASE WHEN " + type + " = 'number' THEN " + value +
            "::numeric END" + direction + ", (CASE WHEN " + type + " = 'string' THEN " + value +
            " #>> '{}' END) COLLATE \"C\"" + direction + ", d.id COLLATE \"C\"";
  }
  const std::string sql = "SELECT h.version, d.id, d.body, " + rank +
                          " FROM change_head h LEFT JOIN documents d ON d.collection = $1" + where +
                          " WHERE h.single ORDER BY " + order;

  QueryResult result;
  std::vector<DocumentSnapshot> docs;
  qsizetype answerBytes = 0;
  try {
    // One cursor sees one snapshot: the rows and the version they belong to.
    m_db.transaction([&] {
      m_db.exec("DECLARE answer NO SCROLL CURSOR FOR " + sql, params);
      std::optional<long long> openRank;
      while (true) {
        const auto rows = m_db.exec("FETCH " + std::to_string(kQueryRowsPerFetch) + " FROM answer");
        for (int i = 0; i < rows.rows(); ++i) {
          result.version = rows.integer(i, 0);
          if (rows.isNull(i, 1)) continue;
          const long long rowRank = rows.integer(i, 3);
          // Enough, unless the last answer lies in a run that only the exact order settles.
          if (query.limit && static_cast<int>(docs.size()) >= *query.limit &&
              (!openRank || rowRank != *openRank))
            return;
          const std::string body = rows.text(i, 2);
          auto data = parseStoredDocument(body);
          if (data.is_discarded() || !matchesQuery(data, query)) continue;
          answerBytes += qsizetype(body.size());
          if (answerBytes > kMaxAnswerBytes)
            throw DocumentStoreError(DocumentStoreError::kResourceExhausted,
                                     kAnswerTooLargeMessage);
          openRank = rowRank == 3 || rowRank == 4 ? std::optional(rowRank) : std::nullopt;
          DocumentSnapshot doc;
          doc.collection = query.collection;
          doc.id = rows.text(i, 1);
          doc.exists = true;
          doc.data = std::move(data);
          docs.push_back(std::move(doc));
        }
        if (rows.rows() < kQueryRowsPerFetch) return;
      }
    });
  } catch (const PgError& error) {
    throw documentDatabaseFailed(error);
  }
  for (const auto& doc : docs)
    if (!DocumentAccessRules::canRead(uid, doc.collection, doc.id, doc.data))
      throw permissionDeniedError();
  orderAndLimit(docs, query);
  for (auto& doc : docs) result.docs.push_back({std::move(doc.id), std::move(doc.data)});
  return result;
}

}  // namespace meridale
