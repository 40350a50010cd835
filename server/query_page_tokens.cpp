/*
 * Turns a paging position into a signed text token and back, storing nothing on the server.
 * `issue` writes the key as JSON and signs it with the query; `read` checks the signature before
 * it parses, then holds the fields against the query. Both rely on the same rank helpers to decide
 * which fields a key has, so a change to one side needs the other.
 */
#include "server/query_page_tokens.h"

#include <QList>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/document_store_error.h"

namespace meridale {

using nlohmann::ordered_json;

namespace {

constexpr const char* kBadPageTokenMessage = "The page token is not valid for this query.";
constexpr auto kTokenEncoding = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

DocumentStoreError badPageToken() {
  return DocumentStoreError(DocumentStoreError::kInvalidArgument, kBadPageTokenMessage);
}

// `text` decoded, only when it is base64url exactly as `issue` writes it.
std::optional<QByteArray> decoded(const QByteArray& text) {
  auto result = QByteArray::fromBase64Encoding(
      text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  // The decoder also takes other spellings, which encoding again exposes: "QQ==" decodes like "QQ"
  // but comes back without padding, so it is refused.
  if (!result || result.decoded.toBase64(kTokenEncoding) != text) return std::nullopt;
  return std::move(result.decoded);
}

// The null rank is in neither this group nor `endsRun`, so its key has an id but no value.
bool holdsScalarValue(int rank) {
  return rank == kBooleanRank || rank == kNumberRank || rank == kTextRank;
}

bool endsRun(int rank) { return rank == kMapRank || rank == kListRank; }

}  // namespace

QueryPageTokens::QueryPageTokens(QByteArray signingKey) : m_signingKey(std::move(signingKey)) {}

// Tokens in use stay readable only while `toJson` prints the same query in the same way.
QByteArray QueryPageTokens::signatureOf(const DocumentQuery& query,
                                        const QByteArray& payload) const {
  // The query's wire form is signed along: a token reads back with no other query.
  return AuthCrypto::hmacSha256(m_signingKey,
                                payload + '\n' + QByteArray::fromStdString(query.toJson().dump()));
}

std::string QueryPageTokens::issue(const DocumentQuery& query, const QueryPageKey& key) const {
  // A number "7" at document "a" with 10 left gives {"r":2,"v":"7","i":"a","n":10}.
  ordered_json json = {{"r", key.rank}};
  if (holdsScalarValue(key.rank)) json["v"] = key.value;
  if (!endsRun(key.rank)) json["i"] = key.id;
  if (key.left) json["n"] = *key.left;
  const QByteArray payload = QByteArray::fromStdString(json.dump());
  return (payload.toBase64(kTokenEncoding) + '.' +
          signatureOf(query, payload).toBase64(kTokenEncoding))
      .toStdString();
}

QueryPageKey QueryPageTokens::read(const DocumentQuery& query, const std::string& token) const {
  // Checked first, so an oversized token costs no decoding or hashing.
  if (token.size() > kMaxTokenBytes) throw badPageToken();
  const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
  // The base64url alphabet has no ".", so an issued token splits into exactly two parts.
  if (parts.size() != 2) throw badPageToken();
  const auto payload = decoded(parts[0]);
  const auto signature = decoded(parts[1]);
  if (!payload || !signature ||
      !AuthCrypto::constantTimeEquals(*signature, signatureOf(query, *payload)))
    throw badPageToken();
  // Signed by this server, so well formed unless the signing key is shared wrongly: still
  // checked, as anything read from outside.
  const auto json = ordered_json::parse(payload->toStdString(), nullptr, false);
  if (!json.is_object() || !json.contains("r") || !json["r"].is_number_integer())
    throw badPageToken();
  QueryPageKey key;
  const long long rank = json["r"].get<long long>();
  // Compared before narrowing to `int`, which could bring a huge number back into range.
  if (rank < kNullRank || rank > kTextRank || (!query.orderBy && rank != kNullRank))
    throw badPageToken();
  key.rank = int(rank);
  const auto value = json.find("v");
  const auto id = json.find("i");
  const auto left = json.find("n");
  // Each field must be present exactly when `issue` would write it. With a limit of 10, "n" may be
  // 1 to 10; 0 and 11 are refused.
  const bool wellFormed =
      (holdsScalarValue(key.rank) ? value != json.end() && value->is_string()
                                  : value == json.end()) &&
      (endsRun(key.rank) ? id == json.end() : id != json.end() && id->is_string()) &&
      (query.limit ? left != json.end() && left->is_number_integer() &&
                         left->get<long long>() >= 1 && left->get<long long>() <= *query.limit
                   : left == json.end());
  // The count catches unknown fields: {"r":0,"i":"a","x":1} has three where 1 + 1 are expected.
  if (!wellFormed ||
      json.size() != 1 + (value != json.end()) + (id != json.end()) + (left != json.end()))
    throw badPageToken();
  if (value != json.end()) key.value = value->get<std::string>();
  if (id != json.end()) key.id = id->get<std::string>();
  if (left != json.end()) key.left = left->get<int>();
  return key;
}

}  // namespace meridale
