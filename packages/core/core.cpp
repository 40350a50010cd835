/*
 * Sets up logging, then loads and times the zone database. The logger comes first because the
 * closing stopwatch message needs it; a failed load skips that message.
 */
#include "packages/core/core.h"

#include <QElapsedTimer>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {
constexpr auto kTzLoaded = "Initialized tz database.";
}

void Core::initialize(const QString& tzdataPath) {
  VellLogger::init(LogMode::silent, false);
  QElapsedTimer stopwatch;
  stopwatch.start();
  try {
    ZoneDatabase::load(tzdataPath);
  } catch (const std::exception& e) {
    throw TimezoneInitializationError(e.what());
  }
  VellLogger::stopwatch<Core>(kTzLoaded, stopwatch);
}

}  // namespace meridale
