/*
 * Checks conversions between instants and wall-clock times, for named zones of the system database
 * and for fixed offsets. Expected instants are written as UTC calendar fields and turned into
 * milliseconds by a helper, so each row can be verified by adding or subtracting the offset. The
 * tables concentrate on transitions, where one second changes the offset and a wall-clock time may
 * occur twice or not at all. Named zones come from the current thread's database, which the
 * fixture loads before its first test.
 */
#include "packages/zones/zone.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "packages/zones/fixed_offset_zone.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Conversion of the fields applies no offset, so reading them as UTC gives the epoch instant
// directly.
std::int64_t utcMs(int y, int mo, int d, int h, int mi, int s = 0) {
  return CivilTime{y, mo, d, h, mi, s, 0}.toLocalMs();
}

class ZoneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ZoneDatabase::load(); }
  // Throws for a name the database lacks, so a mistyped row fails with an exception instead of
  // dereferencing null.
  static ZonePtr zone(const char* name) { return ZoneDatabase::current().zone(name); }
};

// Each row: an instant either side of a transition, as zdump prints it for the system database.
struct ConversionCase {
  const char* zone;
  std::int64_t instantMs;
  CivilTime local;
  // East of UTC is positive, so New York in winter is -5 hours.
  seconds offset;
  bool isDst;
  const char* abbreviation;
};

TEST_F(ZoneTest, ConvertsInstantsAroundTransitionsLikeTheSystemDatabase) {
  // In New York, 06:59:59 UTC at -5 h shows 01:59:59, and one second later -4 h shows 03:00:00, so
  // no instant shows 02:30. Lord Howe moves by half an hour only: 14:59:59 UTC at +11 h shows
  // 01:59:59, then 15:00 at +10:30 shows 01:30. Kathmandu changes from +5:30 to +5:45 with the
  // daylight flag false on both sides, so an offset change does not imply daylight time.
  const ConversionCase cases[] = {
      {"America/New_York",
       utcMs(2025, 3, 9, 6, 59, 59),
       {2025, 3, 9, 1, 59, 59},
       -hours(5),
       false,
       "EST"},
      {"America/New_York", utcMs(2025, 3, 9, 7, 0), {2025, 3, 9, 3, 0, 0}, -hours(4), true, "EDT"},
      {"America/New_York",
       utcMs(2025, 11, 2, 5, 59, 59),
       {2025, 11, 2, 1, 59, 59},
       -hours(4),
       true,
       "EDT"},
      {"America/New_York",
       utcMs(2025, 11, 2, 6, 0),
       {2025, 11, 2, 1, 0, 0},
       -hours(5),
       false,
       "EST"},
      {"America/New_York", utcMs(2080, 7, 1, 12, 0), {2080, 7, 1, 8, 0, 0}, -hours(4), true, "EDT"},
      {"Europe/London",
       utcMs(2025, 3, 30, 0, 59, 59),
       {2025, 3, 30, 0, 59, 59},
       hours(0),
       false,
       "GMT"},
      {"Europe/London", utcMs(2025, 3, 30, 1, 0), {2025, 3, 30, 2, 0, 0}, hours(1), true, "BST"},
      {"Europe/London", utcMs(2025, 10, 26, 1, 0), {2025, 10, 26, 1, 0, 0}, hours(0), false, "GMT"},
      {"Australia/Sydney",
       utcMs(2025, 4, 5, 15, 59, 59),
       {2025, 4, 6, 2, 59, 59},
       hours(11),
       true,
       "AEDT"},
      {"Australia/Sydney",
       utcMs(2025, 4, 5, 16, 0),
       {2025, 4, 6, 2, 0, 0},
       hours(10),
       false,
       "AEST"},
      {"Australia/Sydney",
       utcMs(2025, 10, 4, 16, 0),
       {2025, 10, 5, 3, 0, 0},
       hours(11),
       true,
       "AEDT"},
      {"Australia/Lord_Howe",
       utcMs(2025, 4, 5, 14, 59, 59),
       {2025, 4, 6, 1, 59, 59},
       hours(11),
       true,
       "+11"},
      {"Australia/Lord_Howe",
       utcMs(2025, 4, 5, 15, 0),
       {2025, 4, 6, 1, 30, 0},
       minutes(630),
       false,
       "+1030"},
      {"Australia/Lord_Howe",
       utcMs(2025, 10, 4, 15, 29, 59),
       {2025, 10, 5, 1, 59, 59},
       minutes(630),
       false,
       "+1030"},
      {"Australia/Lord_Howe",
       utcMs(2025, 10, 4, 15, 30),
       {2025, 10, 5, 2, 30, 0},
       hours(11),
       true,
       "+11"},
      {"Pacific/Chatham",
       utcMs(2025, 4, 5, 13, 59, 59),
       {2025, 4, 6, 3, 44, 59},
       minutes(825),
       true,
       "+1345"},
      {"Pacific/Chatham",
       utcMs(2025, 4, 5, 14, 0),
       {2025, 4, 6, 2, 45, 0},
       minutes(765),
       false,
       "+1245"},
      {"Asia/Kathmandu",
       utcMs(1985, 12, 31, 18, 29, 59),
       {1985, 12, 31, 23, 59, 59},
       minutes(330),
       false,
       "+0530"},
      {"Asia/Kathmandu",
       utcMs(1985, 12, 31, 18, 30),
       {1986, 1, 1, 0, 15, 0},
       minutes(345),
       false,
       "+0545"},
  };
  for (const ConversionCase& c : cases) {
    // The rows share the same assertions; the trace tells which zone and instant failed.
    SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(c.instantMs));
    const ZonedTime t = zone(c.zone)->at(c.instantMs);
    EXPECT_EQ(t.fields, c.local);
    EXPECT_EQ(t.period, (ZonePeriod{c.offset, c.isDst, c.abbreviation}));
  }
}

// Qt answers "UTC" with a backend of its own whose offset data is invalid at every instant.
TEST_F(ZoneTest, TheUtcNamesRunUtcAtEveryInstant) {
  // The aliases must report the abbreviation "UTC" as well, not their own names.
  for (const char* name : {"UTC", "Etc/UTC", "Zulu"}) {
    SCOPED_TRACE(name);
    const ZonePtr utc = zone(name);
    // The instants lie before, at and after the epoch, so a negative count is covered too.
    for (std::int64_t instant :
         {utcMs(1900, 1, 1, 0, 0), std::int64_t{0}, utcMs(2025, 7, 1, 12, 0)}) {
      const ZonedTime t = utc->at(instant);
      EXPECT_EQ(t.period, (ZonePeriod{seconds(0), false, "UTC"}));
      // With a zero offset the fields are those of the instant itself, and converting them back
      // must give the same count.
      EXPECT_EQ(t.fields, CivilTime::fromLocalMs(instant));
      EXPECT_EQ(utc->instantOf(t.fields), instant);
    }
  }
}

struct LookupCase {
  const char* zone;
  CivilTime local;
  LocalLookup expected;
};

TEST_F(ZoneTest, LooksUpWallClockTimesInGapsAndOverlaps) {
  using Kind = LocalLookup::Kind;
  // London is one hour ahead in July, so noon there is 11:00 UTC.
  const std::int64_t noonLondon = utcMs(2025, 7, 1, 11, 0);
  // The skipped 02:30 in New York gives 07:30 UTC with the old -5 h and 06:30 with the new -4 h,
  // so pre is later than post and the transition at 07:00 lies between them. The repeated 01:30
  // gives 05:30 with -4 h first and 06:30 with -5 h second, so pre is earlier. The Lord Howe rows
  // do the same with a 30-minute shift: 02:15 gives 15:45 at +10:30 and 15:15 at +11 h.
  const LookupCase cases[] = {
      {"Europe/London", {2025, 7, 1, 12, 0, 0}, {Kind::Unique, noonLondon, noonLondon, noonLondon}},
      {"America/New_York",
       {2025, 3, 9, 2, 30, 0},
       {Kind::Skipped, utcMs(2025, 3, 9, 7, 30), utcMs(2025, 3, 9, 7, 0),
        utcMs(2025, 3, 9, 6, 30)}},
      {"America/New_York",
       {2025, 11, 2, 1, 30, 0},
       {Kind::Repeated, utcMs(2025, 11, 2, 5, 30), utcMs(2025, 11, 2, 6, 0),
        utcMs(2025, 11, 2, 6, 30)}},
      {"Australia/Lord_Howe",
       {2025, 10, 5, 2, 15, 0},
       {Kind::Skipped, utcMs(2025, 10, 4, 15, 45), utcMs(2025, 10, 4, 15, 30),
        utcMs(2025, 10, 4, 15, 15)}},
      {"Australia/Lord_Howe",
       {2025, 4, 6, 1, 45, 0},
       {Kind::Repeated, utcMs(2025, 4, 5, 14, 45), utcMs(2025, 4, 5, 15, 0),
        utcMs(2025, 4, 5, 15, 15)}},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.zone);
    EXPECT_EQ(zone(c.zone)->lookup(c.local), c.expected);
  }
}

TEST_F(ZoneTest, InstantOfMovesGapTimesForwardAndTakesTheFirstOverlap) {
  const ZonePtr ny = zone("America/New_York");
  // 02:30 is read at -5 h as 07:30 UTC, which the new -4 h shows as 03:30.
  EXPECT_EQ(ny->fieldsAt(ny->instantOf({2025, 3, 9, 2, 30, 0})), (CivilTime{2025, 3, 9, 3, 30, 0}));
  // The first 01:30 is 05:30 UTC, half an hour before the change, so daylight time still applies.
  EXPECT_EQ(ny->at(ny->instantOf({2025, 11, 2, 1, 30, 0})).period.abbreviation, "EDT");
  const CivilTime summer{2025, 7, 14, 9, 5, 7, 123};
  // Away from transitions the round trip is exact, milliseconds included.
  EXPECT_EQ(ny->fieldsAt(ny->instantOf(summer)), summer);
}

TEST(FixedOffsetZoneTest, HoldsAnyOffsetAtEveryInstant) {
  // 20 hours east is beyond what QTimeZone accepts.
  const ZonePeriod period{hours(20), false, "XT"};
  const FixedOffsetZone zone("Twenty East", period);
  EXPECT_EQ(zone.name(), "Twenty East");
  // One instant lies in 1811, one at the epoch and one in 2080; the period must not depend on
  // which is asked.
  for (std::int64_t instant :
       {std::int64_t{-5'000'000'000'000}, std::int64_t{0}, utcMs(2080, 1, 1, 0, 0)}) {
    EXPECT_EQ(zone.periodAt(instant), period);
  }
  // 06:00 plus 20 hours is 26:00, which is 02:00 on the next day.
  EXPECT_EQ(zone.fieldsAt(utcMs(2025, 1, 1, 6, 0)), (CivilTime{2025, 1, 2, 2, 0, 0}));
  EXPECT_EQ(zone.lookup({2025, 1, 2, 2, 0, 0}).kind, LocalLookup::Kind::Unique);
  EXPECT_EQ(zone.instantOf({2025, 1, 2, 2, 0, 0}), utcMs(2025, 1, 1, 6, 0));
}

TEST(FixedOffsetZoneTest, RejectsLocalTimesBeyond64Bits) {
  // The offset in milliseconds is already close to the 64-bit maximum, so adding it to an instant
  // near that maximum gives about twice the limit. The call must throw rather than wrap to a
  // negative time.
  const FixedOffsetZone zone("Far", {seconds(INT64_MAX / 1000), false, "F"});
  EXPECT_THROW(zone.at(INT64_MAX - 1), std::range_error);
}

}  // namespace
}  // namespace meridale
