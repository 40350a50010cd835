#pragma once

#include <QDateTime>
#include <cstdint>
#include <memory>

#include "packages/core/entity.h"
#include "packages/core/timezone_model.h"
#include "packages/zones/zone_database.h"

namespace meridale::test {

/// A zone of the bundled database, loaded on first use.
inline ZonePtr zone(const char* name) {
  static const bool loaded = (ZoneDatabase::load(), true);
  (void)loaded;
  return ZoneDatabase::current().zone(name);
}

/// An entity of user "u1" at a named zone.
inline Entity entityIn(const char* id, const char* zoneName) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::make_shared<TimezoneModel>(zoneName));
}

/// Milliseconds since the epoch of a UTC wall time.
inline std::int64_t utcMs(int year, int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
      .toMSecsSinceEpoch();
}

}  // namespace meridale::test
