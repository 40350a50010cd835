/*
 * Converts between stored text and JSON values, passing every decode through the bounded parser so
 * that nesting depth stays limited.
 */
#include "packages/vell_storage/json_text.h"

#include "packages/tamsel/bounded_json.h"

namespace meridale {

std::optional<nlohmann::ordered_json> tryJsonDecode(const QString& text) {
  auto value = parseBoundedJsonOrDiscarded(text.toStdString());
  if (value.is_discarded()) return std::nullopt;
  return value;
}

nlohmann::ordered_json decodeJsonObject(const QString& text) {
  auto value = parseBoundedJson(text.toStdString());
  if (!value.is_object())
    throw JsonTypeError(std::string("Expected a JSON object but found ") + value.type_name());
  return value;
}

QString jsonText(const nlohmann::ordered_json& value) {
  // dump() without an indent gives a single line, and throws if a string inside is not valid
  // UTF-8.
  return QString::fromStdString(value.dump());
}

}  // namespace meridale
