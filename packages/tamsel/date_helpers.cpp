#include "packages/tamsel/date_helpers.h"

namespace meridale {

QDateTime dateOnly(const QDateTime& dateTime) {
  // startOfDay, not QDateTime(date, 00:00): a day may start inside a gap in some zones.
  return dateTime.date().startOfDay(Qt::LocalTime);
}

}  // namespace meridale
