/*
 * Converts usage event records to and from JSON, rejecting values of the wrong type with an error
 * that names the field.
 */
#include "app/services/usage/event_record.h"

#include <cmath>

#include "packages/tamsel/json_read_error.h"

namespace meridale {

EventRecord EventRecord::fromJson(const nlohmann::ordered_json& json) {
  if (!json.is_object()) throw JsonReadError("EventRecord", "", "expected an object");
  const auto name = json.find("name");
  if (name == json.end() || !name->is_string())
    throw JsonReadError("EventRecord", "name", "expected a text");
  EventRecord record{QString::fromStdString(name->get<std::string>())};
  // A null count is treated like an absent one and leaves 0.
  if (const auto count = json.find("count"); count != json.end() && !count->is_null()) {
    if (!count->is_number()) throw JsonReadError("EventRecord", "count", "expected a number");
    const double value = count->get<double>();
    // Outside this range the integer part has no 64-bit form.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
      throw JsonReadError("EventRecord", "count", "expected a number");
    // Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. Integers skip the double,
    // which is exact only up to 2^53.
    record.count =
        count->is_number_float() ? static_cast<qint64>(std::trunc(value)) : count->get<qint64>();
  }
  if (const auto extra = json.find("extra"); extra != json.end() && !extra->is_null()) {
    if (!extra->is_object()) throw JsonReadError("EventRecord", "extra", "expected an object");
    record.extra = *extra;
  }
  return record;
}

nlohmann::ordered_json EventRecord::toJson() const {
  // The "extra" key is written even when empty; fromJson() reads its null back as none.
  return {{"name", name.toStdString()},
          {"count", count},
          {"extra", extra ? *extra : nlohmann::ordered_json(nullptr)}};
}

}  // namespace meridale
