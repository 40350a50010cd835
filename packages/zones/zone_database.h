#pragma once

#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "packages/zones/zone.h"

namespace meridale {

/// The names of the system tz database (its zones and links) and the zones behind them.
/// A name is only ever looked up in this set, so outside text never reaches the file system.
/// Each thread has its own loaded database (`current()`), empty until that thread calls `load()`.
class ZoneDatabase {
 public:
  static constexpr const char* kSystemFile = "/usr/share/zoneinfo/tzdata.zi";

  /// An empty database: every lookup fails.
  ZoneDatabase() = default;

  /// Reads the zone and link names of a tzdata.zi file; throws std::runtime_error when the file
  /// cannot be read.
  static ZoneDatabase fromFile(const QString& path = kSystemFile);

  /// Reads the zone ("Z") and link ("L") lines of tzdata.zi text.
  static ZoneDatabase fromText(std::string_view text);

  /// This thread's database; empty until `load()` runs in this thread.
  static const ZoneDatabase& current();

  /// Loads the database file into this thread's `current()`, replacing what it held.
  /// Throws std::runtime_error when the file cannot be read, leaving `current()` unchanged.
  static void load(const QString& path = kSystemFile);

  /// Every zone and link name, sorted.
  const std::vector<std::string>& names() const { return m_names; }

  /// Whether the name (exact, case-sensitive) is a zone or link of the database.
  bool contains(std::string_view name) const;

  /// The zone of that name, or null when the database does not hold it. A zone is made once per
  /// name and shared by later lookups.
  ZonePtr find(std::string_view name) const;

  /// The zone of that name; throws ZoneNotFoundError when the database does not hold it.
  ZonePtr zone(std::string_view name) const;

  /// The database's own local zone, which is always UTC.
  ZonePtr local() const { return utc(); }

  /// UTC, available whether or not a database is loaded.
  static ZonePtr utc();

 private:
  std::vector<std::string> m_names;
  // Reading a zone's rules is costly and every entity's location asks for one: made once per
  // name, at most one per name of the database, in this database's own thread.
  mutable std::map<std::string, ZonePtr, std::less<>> m_zones;
};

}  // namespace meridale
