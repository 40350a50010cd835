#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace meridale {

/// How often one usage event was recorded.
struct EventRecord {
  QString name;
  qint64 count = 0;
  /// Extra values; none for records written without them.
  std::optional<nlohmann::ordered_json> extra;

  /// Reads {"name", "count", "extra"}: "name" a text, "count" any number (its integer part)
  /// or absent (0), "extra" an object or null. Throws JsonReadError otherwise.
  static EventRecord fromJson(const nlohmann::ordered_json& json);
  /// {"name", "count", "extra"}, "extra" null when there is none.
  nlohmann::ordered_json toJson() const;

  bool operator==(const EventRecord&) const = default;
};

}  // namespace meridale
