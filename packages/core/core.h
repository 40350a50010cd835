#pragma once

#include <QString>
#include <stdexcept>

#include "packages/zones/zone_database.h"

namespace meridale {

/// The zone database could not be loaded at start-up; the text is the cause.
class TimezoneInitializationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Start-up of the shared data model, run first of all when the services start, once per worker.
class Core {
 public:
  /// Starts the logger silent without stack capture, then loads the zone database from the
  /// tzdata file into this worker. Throws TimezoneInitializationError when it cannot be loaded.
  static void initialize(const QString& tzdataPath = ZoneDatabase::kSystemFile);
};

}  // namespace meridale
