#pragma once

#include <QByteArray>
#include <optional>
#include <string>

#include "platform/cloud_rules/document_query.h"

namespace meridale {

/// The ranks of order values by type, as the database sorts them; a query without an order
/// field ranks every document as `kNullRank`.
inline constexpr int kNullRank = 0;
inline constexpr int kBooleanRank = 1;
inline constexpr int kNumberRank = 2;
inline constexpr int kMapRank = 3;
inline constexpr int kListRank = 4;
inline constexpr int kTextRank = 5;

/// Where the next page of an answer starts: just after this key in the query's order.
struct QueryPageKey {
  /// The order value's rank.
  int rank = kNullRank;
  /// The order value as the database prints it, for booleans, numbers and texts.
  std::string value;
  /// The page's last document; empty after a run of maps or lists, which a page takes whole.
  std::string id;
  /// How many documents the query's limit still allows; none without a limit.
  std::optional<int> left;
};

/// Page tokens: a key that reads back only with the query it was issued for, signed so that
/// a client can neither make nor change one. Opaque to clients.
class QueryPageTokens {
 public:
  /// The longest order value a key holds; a page ends after a document with a longer one
  /// only by leaving that document to the next page.
  static constexpr size_t kMaxKeyValueBytes = 4 * 1024;
  /// The longest token read: a key's value and id as JSON escapes them at worst, in base64.
  static constexpr size_t kMaxTokenBytes = 64 * 1024;

  /// Tokens signed with `signingKey`; servers on one database share it.
  explicit QueryPageTokens(QByteArray signingKey);

  /// The token for `key` in `query`'s answer: base64url of its JSON, ".", base64url of its
  /// signature.
  std::string issue(const DocumentQuery& query, const QueryPageKey& key) const;
  /// The key `token` holds; throws `DocumentStoreError` ("invalid-argument") for a token that
  /// is malformed, altered or issued for another query.
  QueryPageKey read(const DocumentQuery& query, const std::string& token) const;

 private:
  QByteArray signatureOf(const DocumentQuery& query, const QByteArray& payload) const;

  QByteArray m_signingKey;
};

}  // namespace meridale
