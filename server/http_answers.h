#pragma once

#include <QByteArray>
#include <QHttpServerResponse>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/cloud_rules/auth_error.h"
#include "platform/cloud_rules/document_store_error.h"
#include "server/cloud_protocol.h"
#include "server/pg_connection.h"

namespace meridale {

inline QHttpServerResponse jsonResponse(const nlohmann::ordered_json& body, int status = 200) {
  return QHttpServerResponse("application/json", QByteArray::fromStdString(body.dump()),
                             static_cast<QHttpServerResponse::StatusCode>(status));
}

inline QHttpServerResponse errorResponse(const std::string& code, const std::string& message) {
  return jsonResponse(cloud_protocol::errorBody(code, message),
                      cloud_protocol::httpStatusFor(code));
}

/// An authentication refusal; one that lifts by itself says in how many seconds.
inline QHttpServerResponse errorResponse(const AuthError& error) {
  nlohmann::ordered_json body = cloud_protocol::errorBody(error.code(), error.what());
  if (error.retryAfterMs() > 0)
    body["error"]["retryAfterSeconds"] = (error.retryAfterMs() + 999) / 1000;
  return jsonResponse(body, cloud_protocol::httpStatusFor(error.code()));
}

/// The answer to an account request the database failed, logged: "unavailable" (503) when
/// it may take the request later (read-only, full, away), so the client tries again.
inline QHttpServerResponse accountDatabaseFailed(const PgError& error) {
  logPgError(error);
  if (isWorthWaitingFor(error))
    return errorResponse(DocumentStoreError::kUnavailable,
                         "The account database is unavailable; try again shortly.");
  return errorResponse("internal-error", "The account database could not be used.");
}

}  // namespace meridale
