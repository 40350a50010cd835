#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "platform/cloud_rules/document_query.h"
#include "platform/cloud_rules/document_store_error.h"

namespace meridale {

/// What the server reads from the wire, bounded before anything is parsed.
namespace cloud_protocol {

/// A request body or WebSocket message: one document of 1 MiB and its envelope.
constexpr qsizetype kMaxMessageBytes = 1024 * 1024 + 64 * 1024;
/// Nesting a request may reach: a document's own limit and the envelope around it.
constexpr int kMaxMessageDepth = 24;

/// A request the server refuses before acting on it; `code()` is the document store's.
class ProtocolError : public DocumentStoreError {
 public:
  using DocumentStoreError::DocumentStoreError;
};

/// The JSON map in `bytes`; throws `ProtocolError` ("invalid-argument") for a body too
/// large, not JSON, nested too deep or not a map.
nlohmann::ordered_json decodeMessage(const QByteArray& bytes);

/// The text member `key` of `json`; throws `ProtocolError` when it is missing or not text.
std::string textOf(const nlohmann::ordered_json& json, const char* key);
/// The integer member `key` of `json`; throws `ProtocolError` when it is missing or not one.
long long integerOf(const nlohmann::ordered_json& json, const char* key);

/// {"error": {"code", "message"}}.
nlohmann::ordered_json errorBody(const std::string& code, const std::string& message);
/// The HTTP status for a document store or auth error code.
int httpStatusFor(const std::string& code);

}  // namespace cloud_protocol
}  // namespace meridale
