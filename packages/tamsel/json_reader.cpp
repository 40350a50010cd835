/*
 * Turns the values of one JSON object into typed C++ values. Each typed read starts at value(),
 * which folds a missing key and a null into a null pointer. The optional form then checks the
 * type, and the required form calls the optional one and adds the failure for an absent value.
 * These failures leave through fail(), which throws, so a pointer or optional used after a check
 * is set.
 */
#include "packages/tamsel/json_reader.h"

#include <cmath>

namespace meridale {

// Only a reference to the JSON is kept, so it must outlive the reader. The object check here lets
// value() look up keys without testing again.
JsonReader::JsonReader(std::string record, const Json& json)
    : m_record(std::move(record)), m_json(json) {
  if (!m_json.is_object()) throw JsonReadError(m_record, {}, kNotObject);
}

const JsonReader::Json* JsonReader::value(std::string_view key) const {
  const auto it = m_json.find(key);
  if (it == m_json.end() || it->is_null()) return nullptr;
  return &*it;
}

void JsonReader::fail(std::string_view key, const std::string& cause) const {
  throw JsonReadError(m_record, std::string(key), cause);
}

std::optional<std::string> JsonReader::optionalText(std::string_view key) const {
  const Json* v = value(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) fail(key, kNotText);
  return v->get<std::string>();
}

std::string JsonReader::text(std::string_view key) const {
  std::optional<std::string> v = optionalText(key);
  if (!v) fail(key, kMissing);
  return std::move(*v);
}

std::optional<double> JsonReader::optionalNumber(std::string_view key) const {
  const Json* v = value(key);
  if (!v) return std::nullopt;
  if (!v->is_number()) fail(key, kNotNumber);
  return v->get<double>();
}

double JsonReader::number(std::string_view key) const {
  const std::optional<double> v = optionalNumber(key);
  if (!v) fail(key, kMissing);
  return *v;
}

std::optional<std::int64_t> JsonReader::wholeNumber(const Json& value) {
  // is_number_integer() is also true for unsigned values, so those are left to the range check
  // below.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.get<std::int64_t>();
  }
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // 2^63 - 1 still passes; 2^63 would turn negative in the cast.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_float()) {
    // Truncation comes before the range test: 2.9 gives 2 and -2.9 gives -2.
    const double t = std::trunc(value.get<double>());
    // 2^63 is exactly representable; every double below it (and from -2^63 on) fits.
    constexpr double kLimit = 9223372036854775808.0;
    // The bounds differ because -2^63 fits and 2^63 does not. NaN and infinities must leave here,
    // since casting them is undefined.
    if (!std::isfinite(t) || t < -kLimit || t >= kLimit) return std::nullopt;
    return static_cast<std::int64_t>(t);
  }
  return std::nullopt;
}

std::optional<std::int64_t> JsonReader::optionalInteger(std::string_view key) const {
  const Json* v = value(key);
  if (!v) return std::nullopt;
  if (!v->is_number()) fail(key, kNotNumber);
  const std::optional<std::int64_t> whole = wholeNumber(*v);
  // A number such as 1e30 has the right type but no 64-bit value, hence its own cause.
  if (!whole) fail(key, kNotWholeNumber);
  return whole;
}

std::int64_t JsonReader::integer(std::string_view key) const {
  const std::optional<std::int64_t> v = optionalInteger(key);
  if (!v) fail(key, kMissing);
  return *v;
}

std::optional<bool> JsonReader::optionalBoolean(std::string_view key) const {
  const Json* v = value(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) fail(key, kNotBoolean);
  return v->get<bool>();
}

bool JsonReader::boolean(std::string_view key) const {
  const std::optional<bool> v = optionalBoolean(key);
  if (!v) fail(key, kMissing);
  return *v;
}

std::optional<std::vector<std::string>> JsonReader::optionalTexts(std::string_view key) const {
  const Json* v = value(key);
  if (!v) return std::nullopt;
  if (!v->is_array()) fail(key, kNotTexts);
  std::vector<std::string> result;
  result.reserve(v->size());
  for (const Json& element : *v) {
    // One element of another type fails the whole array, and the error names the key, not the
    // position.
    if (!element.is_string()) fail(key, kNotTexts);
    result.push_back(element.get<std::string>());
  }
  return result;
}

std::vector<std::string> JsonReader::texts(std::string_view key) const {
  std::optional<std::vector<std::string>> v = optionalTexts(key);
  if (!v) fail(key, kMissing);
  return std::move(*v);
}

}  // namespace meridale
