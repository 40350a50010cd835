/*
 * Turns stored text and database errors into values that callers can pass on without handling an
 * exception from the parser or showing a client the database's own wording.
 */
#include "server/stored_document.h"

#include "packages/tamsel/bounded_json.h"
#include "server/pg_connection.h"

namespace meridale {

namespace {

constexpr const char* kUnavailableMessage = "The document database failed.";

}  // namespace

nlohmann::ordered_json parseStoredDocument(const std::string& text) {
  try {
    return parseBoundedJsonOrDiscarded(text);
  } catch (const std::exception&) {
    // A parser that throws ends in the same discarded value, so callers need one check.
    return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
  }
}

DocumentStoreError documentDatabaseFailed(const PgError& error) {
  logPgError(error);
  return {DocumentStoreError::kUnavailable, kUnavailableMessage};
}

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace meridale
