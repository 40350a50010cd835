#pragma once

#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packages/tamsel/json_read_error.h"

namespace meridale {

/// Reads the keys of one JSON object for a record reader. A missing key counts as null, keys
/// that are not asked for are ignored, and the first key that fails throws one JsonReadError
/// naming the record, the key and the cause. Call the readers in the record's reading order.
class JsonReader {
 public:
  using Json = nlohmann::ordered_json;

  static constexpr const char* kMissing = "missing value";
  static constexpr const char* kNotObject = "expected a JSON object";
  static constexpr const char* kNotText = "expected a text";
  static constexpr const char* kNotNumber = "expected a number";
  static constexpr const char* kNotWholeNumber = "expected a number that is whole in 64 bits";
  static constexpr const char* kNotBoolean = "expected a boolean";
  static constexpr const char* kNotTexts = "expected an array of texts";

  /// Throws JsonReadError (with an empty key) when `json` is not an object.
  JsonReader(std::string record, const Json& json);

  /// The raw value of the key, or null when the key is missing or null.
  const Json* value(std::string_view key) const;

  /// A required text; throws when missing, null or not a text.
  std::string text(std::string_view key) const;
  /// An optional text; absent when missing or null, throws when of another type.
  std::optional<std::string> optionalText(std::string_view key) const;

  /// A required number (integer or floating) as a 64-bit float.
  double number(std::string_view key) const;
  std::optional<double> optionalNumber(std::string_view key) const;

  /// A required number as a 64-bit integer, a floating value truncated towards zero. A value that
  /// is not finite or does not fit in 64 bits fails.
  std::int64_t integer(std::string_view key) const;
  std::optional<std::int64_t> optionalInteger(std::string_view key) const;

  std::optional<bool> optionalBoolean(std::string_view key) const;
  bool boolean(std::string_view key) const;

  /// A required array whose every element is a text.
  std::vector<std::string> texts(std::string_view key) const;
  std::optional<std::vector<std::string>> optionalTexts(std::string_view key) const;

  /// A required nested record: the value must be an object, which `read` turns into a record.
  /// A JsonReadError from `read` passes through unchanged.
  template <class Read>
  auto object(std::string_view key, Read&& read) const {
    return field(key, [&](const Json* v) {
      if (!v) throw Failure(kMissing);
      if (!v->is_object()) throw Failure(kNotObject);
      return read(*v);
    });
  }

  /// Runs a custom read of the key's value (null when missing or null). A JsonReadError from
  /// `read` passes through unchanged; any other exception becomes this record's error at `key`
  /// with the exception's message as the cause.
  template <class Read>
  auto field(std::string_view key, Read&& read) const {
    try {
      return read(value(key));
    } catch (const JsonReadError&) {
      throw;
    } catch (const std::exception& e) {
      fail(key, e.what());
    }
  }

  /// Throws this record's JsonReadError for the key.
  [[noreturn]] void fail(std::string_view key, const std::string& cause) const;

  /// The whole number of a JSON number, truncated towards zero; absent when the value is not a
  /// number, not finite, or outside the 64-bit range.
  static std::optional<std::int64_t> wholeNumber(const Json& value);

  /// The cause a `field` read throws to fail with a fixed message.
  class Failure : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

 private:
  std::string m_record;
  const Json& m_json;
};

}  // namespace meridale
