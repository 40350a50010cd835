/*
 * Checks the conversion between calendar fields and milliseconds in both directions, then carrying
 * of out-of-range fields and the limits of 64 bits.
 */
#include "packages/zones/civil_time.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace meridale {
namespace {

struct Case {
  CivilTime fields;
  std::int64_t localMs;
};

TEST(CivilTimeTest, ConvertsKnownDatesBothWays) {
  // The -1 row is the last millisecond of 1969: a negative count has to round down to the day
  // before, not toward zero.
  const Case cases[] = {
      {{1970, 1, 1, 0, 0, 0, 0}, 0},
      {{1969, 12, 31, 23, 59, 59, 999}, -1},
      {{2000, 3, 1, 0, 0, 0, 0}, 951'868'800'000},
      {{2024, 2, 29, 12, 34, 56, 0}, 1'709'210'096'000},
      {{1600, 1, 1, 0, 0, 0, 0}, -11'676'096'000'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fields.toLocalMs(), c.localMs) << c.localMs;
    EXPECT_EQ(CivilTime::fromLocalMs(c.localMs), c.fields) << c.localMs;
  }
}

TEST(CivilTimeTest, CarriesFieldsOutOfRange) {
  EXPECT_EQ((CivilTime{2025, 12, 31, 24, 0, 0, 0}.toLocalMs()),
            (CivilTime{2026, 1, 1, 0, 0, 0, 0}.toLocalMs()));
  // Months carry in both directions: month 13 of 2025 is January 2026, and month 0 is December
  // 2024.
  EXPECT_EQ((CivilTime{2025, 13, 1}.toLocalMs()), (CivilTime{2026, 1, 1}.toLocalMs()));
  EXPECT_EQ((CivilTime{2025, 0, 1}.toLocalMs()), (CivilTime{2024, 12, 1}.toLocalMs()));
}

TEST(CivilTimeTest, CoversTheWhole64BitRange) {
  // 300 million years come to about 9.47e18 ms, just above the 64-bit maximum of about 9.22e18.
  EXPECT_THROW((CivilTime{300'000'000, 1, 1}.toLocalMs()), std::range_error);
  for (std::int64_t limit : {INT64_MIN, INT64_MAX}) {
    EXPECT_EQ(CivilTime::fromLocalMs(limit).toLocalMs(), limit);
  }
}

}  // namespace
}  // namespace meridale
