#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace meridale {

/// A stored JSON text decoded fine but holds the wrong kind of value.
class JsonTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The decoded JSON value of `text`, or absent when it is not valid JSON or nests deeper than
/// kMaxJsonDepth.
std::optional<nlohmann::ordered_json> tryJsonDecode(const QString& text);

/// The JSON object held by `text`. Throws nlohmann's parse error for invalid JSON,
/// JsonTooDeepError past kMaxJsonDepth and JsonTypeError for any other kind of value.
nlohmann::ordered_json decodeJsonObject(const QString& text);

/// The compact JSON text of `value`.
QString jsonText(const nlohmann::ordered_json& value);

}  // namespace meridale
