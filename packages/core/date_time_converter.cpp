/*
 * Converts date-times to and from epoch milliseconds; only the instant is kept, so the original
 * zone is lost on reading back.
 */
#include "packages/core/date_time_converter.h"

namespace meridale {

std::int64_t DateTimeConverter::serialize(const QDateTime& dateTime) {
  return dateTime.toMSecsSinceEpoch();
}

QDateTime DateTimeConverter::deserialize(std::optional<std::int64_t> msSinceEpoch) {
  if (!msSinceEpoch) return QDateTime::currentDateTime();
  return QDateTime::fromMSecsSinceEpoch(*msSinceEpoch, Qt::LocalTime);
}

}  // namespace meridale
