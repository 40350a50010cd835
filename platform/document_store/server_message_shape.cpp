#include "platform/document_store/server_message_shape.h"

#include <string>

namespace meridale {

using nlohmann::ordered_json;

namespace {

// A missing field fits when it is optional.
bool fieldIs(const ordered_json& message, const char* key, bool (ordered_json::*is)() const,
             bool optional = false) {
  const auto found = message.find(key);
  if (found == message.end()) return optional;
  return ((*found).*is)();
}

bool isText(const ordered_json& message, const char* key, bool optional = false) {
  return fieldIs(message, key, &ordered_json::is_string, optional);
}

bool isInteger(const ordered_json& message, const char* key, bool optional = false) {
  return fieldIs(message, key, &ordered_json::is_number_integer, optional);
}

// A document as a snapshot or an ack holds it: whether it exists, and its data when it does.
bool fitsDocument(const ordered_json& message) {
  if (!fieldIs(message, "exists", &ordered_json::is_boolean, true)) return false;
  if (!message.value("exists", false)) return true;
  return fieldIs(message, "data", &ordered_json::is_object);
}

// A page of a query's answer: its documents and, unless it is the last, the next page's token.
bool fitsDocs(const ordered_json& message) {
  const auto docs = message.find("docs");
  if (docs == message.end() || !docs->is_array()) return false;
  for (const auto& doc : *docs)
    if (!doc.is_object() || !isText(doc, "id") || !fieldIs(doc, "data", &ordered_json::is_object))
      return false;
  return isText(message, "nextPageToken", true);
}

bool fitsError(const ordered_json& error) {
  return error.is_object() && isText(error, "code") && isText(error, "message", true);
}

}  // namespace

bool fitsServerMessage(const ordered_json& message) {
  if (!message.is_object() || !isText(message, "type")) return false;
  const auto& type = message.at("type").get_ref<const std::string&>();
  if (type == "ready") return isText(message, "uid") && isInteger(message, "writeBatch", true);
  if (type == "error") return fitsError(message) && isInteger(message, "target", true);
  if (type == "push") {
    // The mail's data is read only when it is an object.
    return isInteger(message, "id");
  }
  if (type == "snapshot")
    return isInteger(message, "target") &&
           (message.contains("docs") ? fitsDocs(message) : fitsDocument(message));
  if (type == "page") return isInteger(message, "target") && fitsDocs(message);
  if (type == "ack") {
    if (!isInteger(message, "sequence")) return false;
    if (const auto error = message.find("error"); error != message.end()) return fitsError(*error);
    return fitsDocument(message);
  }
  return true;
}

}  // namespace meridale
