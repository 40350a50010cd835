/*
 * Compares picked instants and writes them as text, with the local fields and the offset taken
 * from the zone.
 */
#include "packages/core/zoned_moment.h"

namespace meridale {

bool operator==(const ZonedMoment& a, const ZonedMoment& b) {
  if (a.instantMs != b.instantMs) return false;
  // With a zone missing on either side this holds only when both are missing.
  if (!a.zone || !b.zone) return a.zone == b.zone;
  return a.zone->name() == b.zone->name();
}

QString ZonedMoment::toString() const {
  if (!zone) return QString::number(instantMs);
  const ZonedTime at = zone->at(instantMs);
  const CivilTime& f = at.fields;
  const auto offsetMinutes = static_cast<int>(at.period.offset.count() / 60);
  // The sign is written on its own, so the split works on the absolute value: -210 gives "-03:30".
  const int absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return QStringLiteral("%1-%2-%3T%4:%5:%6%7%8:%9 (%10)")
      .arg(f.year, 4, 10, QChar('0'))
      .arg(f.month, 2, 10, QChar('0'))
      .arg(f.day, 2, 10, QChar('0'))
      .arg(f.hour, 2, 10, QChar('0'))
      .arg(f.minute, 2, 10, QChar('0'))
      .arg(f.second, 2, 10, QChar('0'))
      .arg(offsetMinutes < 0 ? '-' : '+')
      .arg(absMinutes / 60, 2, 10, QChar('0'))
      .arg(absMinutes % 60, 2, 10, QChar('0'))
      .arg(QString::fromStdString(zone->name()));
}

}  // namespace meridale
