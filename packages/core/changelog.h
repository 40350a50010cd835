#pragma once

#include <QDateTime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace meridale {

/// The notes of one release, one cloud document per version.
struct Changelog {
  std::string version;  // also the identifier of its cloud document
  std::string body;     // Markdown
  QDateTime date;       // local time

  /// Without a date the record is dated now (local time).
  Changelog(std::string version, std::string body, std::optional<QDateTime> date = std::nullopt);

  /// Reads the JSON form; throws JsonReadError naming "Changelog" and the first failing key.
  /// A missing "date" reads as now.
  static Changelog fromJson(const nlohmann::ordered_json& json);

  /// "date" (ms since the epoch), "version", "body".
  nlohmann::ordered_json toJson() const;

  friend bool operator==(const Changelog&, const Changelog&) = default;
};

}  // namespace meridale
