#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>

namespace meridale {

/// The JSON form of a date-time: whole milliseconds since 1970-01-01T00:00:00Z.
class DateTimeConverter {
 public:
  DateTimeConverter() = delete;

  /// The instant of the date-time in ms since the epoch, whatever its zone.
  static std::int64_t serialize(const QDateTime& dateTime);

  /// The local date-time of that many ms after the epoch; the current local date-time for none.
  static QDateTime deserialize(std::optional<std::int64_t> msSinceEpoch);
};

}  // namespace meridale
