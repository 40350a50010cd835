#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/cloud_rules/document_store_error.h"

namespace meridale {

class PgError;

/// A document's stored text as JSON; discarded when it cannot be read back.
nlohmann::ordered_json parseStoredDocument(const std::string& text);

/// Logs the database's own text of `error`, which names tables and values, and returns the
/// fixed "unavailable" error a client reads instead.
DocumentStoreError documentDatabaseFailed(const PgError& error);

/// Whether `text` holds a NUL character, which the database's text and jsonb refuse.
bool holdsNul(const std::string& text);

}  // namespace meridale
