/*
 * Checks start-up through Core::initialize: called without a path it makes legacy zone names
 * findable in ZoneDatabase::current() and leaves VellLogger silent, and called with an unreadable
 * path it throws a TimezoneInitializationError whose text contains that path.
 */
#include <gtest/gtest.h>

#include "packages/core/core.h"
#include "packages/vell_logger/vell_logger.h"

using namespace meridale;

TEST(Core, InitializeLoadsTheZoneDatabaseWithItsLegacyNames) {
  Core::initialize();
  for (const char* name : {"Europe/Paris", "US/Pacific", "GB-Eire"})
    EXPECT_NE(ZoneDatabase::current().find(name), nullptr) << name;
  EXPECT_EQ(VellLogger::mode(), LogMode::silent);
}

TEST(Core, AnUnreadableDatabaseIsAStartUpErrorNamingTheCause) {
  try {
    Core::initialize("/nonexistent/tzdata.zi");
    FAIL() << "expected TimezoneInitializationError";
  } catch (const TimezoneInitializationError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/tzdata.zi"), std::string::npos) << e.what();
  }
}
