/*
 * Checks how a time is cut to the start of its hour, minute, second or millisecond and how long
 * the wait to the next start is. The cases cover UTC, local time, a half-hour offset and the hour
 * that repeats in autumn.
 */
#include "app/utils/wall_clock_mode.h"

#include <gtest/gtest.h>
#include <QTimeZone>

using namespace meridale;
using namespace std::chrono_literals;

namespace {

QDateTime utc(int h, int m, int s, int ms) {
  return QDateTime(QDate(2026, 12, 15), QTime(h, m, s, ms), Qt::UTC);
}

}  // namespace

TEST(WallClockMode, TextForms) {
  EXPECT_EQ(toString(WallClockMode::millisecond), "WallClockMode.millisecond");
  EXPECT_EQ(toString(WallClockMode::hour), "WallClockMode.hour");
  EXPECT_EQ(period(WallClockMode::minute), 60s);
}

TEST(WallClockMode, TruncateZeroesTheFieldsBelowTheUnit) {
  struct Case {
    WallClockMode mode;
    QDateTime in, out;
  };
  const Case cases[] = {
      {WallClockMode::hour, utc(14, 59, 59, 999), utc(14, 0, 0, 0)},
      {WallClockMode::minute, utc(14, 59, 59, 999), utc(14, 59, 0, 0)},
      {WallClockMode::second, utc(14, 59, 59, 999), utc(14, 59, 59, 0)},
      {WallClockMode::millisecond, utc(14, 59, 59, 999), utc(14, 59, 59, 999)},
      {WallClockMode::minute, utc(0, 0, 0, 0), utc(0, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    const QDateTime out = truncate(c.mode, c.in);
    EXPECT_EQ(out, c.out) << toString(c.mode).toStdString();
    EXPECT_EQ(out.timeSpec(), Qt::UTC);
  }
}

TEST(WallClockMode, TruncateKeepsLocalTimeLocalAndWorksInItsOwnOffset) {
  const QDateTime local(QDate(2026, 6, 1), QTime(9, 41, 7, 300), Qt::LocalTime);
  const QDateTime out = truncate(WallClockMode::hour, local);
  EXPECT_EQ(out.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(out.time(), QTime(9, 0));
  // India is 5:30 ahead: its hours start at :30 UTC.
  const QDateTime kolkata = utc(10, 45, 0, 0).toOffsetFromUtc(5 * 3600 + 1800);
  // 10:45 UTC is 16:15 in India, cut to 16:00, which is 10:30 UTC. Cutting the UTC hour would give
  // 10:00.
  EXPECT_EQ(truncate(WallClockMode::hour, kolkata).toUTC(), utc(10, 30, 0, 0));
}

TEST(WallClockMode, RepeatedLocalHourTruncatesToItsOwnStart) {
  // 2024-11-03 01:30 EST, the second 01:30 in New York (06:30 UTC).
  const QTimeZone newYork("America/New_York");
  // Needs New York's rules from the time zone data Qt uses; without them the rest proves nothing.
  ASSERT_TRUE(newYork.isValid());
  // Built from the instant, because a date and 01:30 alone would not say which pass is meant.
  const QDateTime secondPass = QDateTime::fromMSecsSinceEpoch(
      QDateTime(QDate(2024, 11, 3), QTime(6, 30), Qt::UTC).toMSecsSinceEpoch(), newYork);
  ASSERT_EQ(secondPass.offsetFromUtc(), -5 * 3600);
  // 01:00 EST is 06:00 UTC; the first 01:00, at -4h, would be 05:00 UTC, an hour and a half back.
  EXPECT_EQ(truncate(WallClockMode::hour, secondPass).toUTC(),
            QDateTime(QDate(2024, 11, 3), QTime(6, 0), Qt::UTC));
  EXPECT_EQ(untilNextBoundary(WallClockMode::hour, secondPass), 30min);
}

TEST(WallClockMode, UntilNextBoundaryIsAFullPeriodOnABoundary) {
  // Not zero on a boundary: a timer set with that would fire again at once for the same minute.
  EXPECT_EQ(untilNextBoundary(WallClockMode::minute, utc(8, 0, 0, 0)), 60s);
  EXPECT_EQ(untilNextBoundary(WallClockMode::minute, utc(8, 0, 59, 999)), 1ms);
  EXPECT_EQ(untilNextBoundary(WallClockMode::second, utc(8, 0, 0, 250)), 750ms);
  EXPECT_EQ(untilNextBoundary(WallClockMode::millisecond, utc(8, 0, 0, 250)), 1ms);
  EXPECT_EQ(untilNextBoundary(WallClockMode::hour, utc(8, 15, 0, 0)), 45min);
}
