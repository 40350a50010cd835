/*
 * Checks the name set read from the system tz file, the zones made from it and the database that
 * each thread holds. The fixture loads the database once for its suite, into the thread that runs
 * the tests. Tests outside the fixture load their own or parse a short text, so they do not depend
 * on the fixture having run. The system file has to be readable on the machine.
 */
#include "packages/zones/zone_database.h"

#include <gtest/gtest.h>

#include <QFile>
#include <thread>

#include "packages/zones/zone_not_found_error.h"

namespace meridale {
namespace {

// Counts the zone and link lines of the system file independently of the parser.
std::size_t systemNameCount() {
  QFile file(ZoneDatabase::kSystemFile);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  std::size_t count = 0;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    if (line.startsWith("Z ") || line.startsWith("L ")) ++count;
  }
  return count;
}

class ZoneDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ZoneDatabase::load(); }
  const ZoneDatabase& db() const { return ZoneDatabase::current(); }
};

TEST_F(ZoneDatabaseTest, HoldsEveryZoneAndLinkOfTheSystemDatabase) {
  // The parser keeps a repeated name once while the count takes every line, so equality also needs
  // a file without repeated names.
  EXPECT_EQ(db().names().size(), systemNameCount());
  for (const std::string& name : db().names()) {
    // Looking up every name also makes every zone, which shows that Qt accepts each name the file
    // declares.
    const ZonePtr zone = db().find(name);
    ASSERT_NE(zone, nullptr) << name;
    EXPECT_EQ(zone->name(), name);
  }
}

TEST_F(ZoneDatabaseTest, ResolvesLinksAndRenamedZones) {
  for (const char* name : {"US/Pacific", "GB-Eire", "Europe/Kyiv", "Europe/Kiev", "UTC"}) {
    EXPECT_TRUE(db().contains(name)) << name;
    EXPECT_NE(db().find(name), nullptr) << name;
  }
  // The instant is 2025-07-01 00:00 UTC, which is 17:00 on 30 June at UTC-7.
  EXPECT_EQ(db().zone("US/Pacific")->periodAt(1'751'328'000'000).abbreviation, "PDT");
}

TEST_F(ZoneDatabaseTest, FailsForNamesOutsideTheSet) {
  // Each of these would reach a file if it were turned into a path.
  for (const char* name : {"Mars/Olympus_Mons", "../../etc/passwd", "Europe/../Europe/London",
                           "europe/london", "zone1970.tab", "", "right/UTC"}) {
    // All three entry points must agree on a miss: false, null and an exception.
    EXPECT_FALSE(db().contains(name)) << name;
    EXPECT_EQ(db().find(name), nullptr) << name;
    EXPECT_THROW(db().zone(name), ZoneNotFoundError) << name;
  }
}

TEST_F(ZoneDatabaseTest, LaterLookupsShareTheZoneMadeFirst) {
  const ZonePtr first = db().find("Europe/Lisbon");
  EXPECT_EQ(db().find("Europe/Lisbon"), first);
  // zone() goes through find(), so it returns the same cached pointer.
  EXPECT_EQ(db().zone("Europe/Lisbon"), first);
  // A link keeps its own name.
  EXPECT_NE(db().find("Portugal"), first);
  EXPECT_EQ(db().find("Portugal")->name(), "Portugal");
}

TEST_F(ZoneDatabaseTest, LocalZoneIsUtc) {
  EXPECT_EQ(db().local()->name(), "UTC");
  EXPECT_EQ(db().local()->periodAt(1'751'328'000'000), (ZonePeriod{{}, false, "UTC"}));
}

TEST(ZoneDatabaseThreadTest, EachThreadLoadsItsOwnDatabase) {
  bool foundBeforeLoad = true;
  bool foundAfterLoad = false;
  std::thread worker([&] {
    // The database is thread-local, so the worker starts with an empty one even if the main thread
    // has loaded its own.
    foundBeforeLoad = ZoneDatabase::current().find("Europe/London") != nullptr;
    ZoneDatabase::load();
    foundAfterLoad = ZoneDatabase::current().find("Europe/London") != nullptr;
  });
  // The flags are written by the worker through references; joining first makes them readable here
  // without a lock.
  worker.join();
  EXPECT_FALSE(foundBeforeLoad);
  EXPECT_TRUE(foundAfterLoad);
}

TEST(ZoneDatabaseFileTest, ReadsZoneAndLinkLinesOnly) {
  // The comment, rule and continuation lines add no name, the last line has no newline, and the
  // expected names are in sorted order rather than file order.
  const ZoneDatabase db = ZoneDatabase::fromText(
      "# version x\nR d 1916 o - Jun 14 23s 1 S\nZ Europe/Paris 0:9:21 - LMT 1891 Mar 16\n"
      "0 F WE%sT\nL Europe/Paris Europe/Monaco\nZ Etc/UTC 0 - UTC");
  EXPECT_EQ(db.names(), (std::vector<std::string>{"Etc/UTC", "Europe/Monaco", "Europe/Paris"}));
}

TEST(ZoneDatabaseFileTest, UnreadableFileThrowsAndKeepsTheLoadedDatabase) {
  ZoneDatabase::load();
  // Reading fails before the current database is assigned, so the names loaded above survive.
  EXPECT_THROW(ZoneDatabase::load("/nonexistent/tzdata.zi"), std::runtime_error);
  EXPECT_TRUE(ZoneDatabase::current().contains("Europe/London"));
}

}  // namespace
}  // namespace meridale
