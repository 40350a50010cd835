#include "packages/tamsel/date_helpers.h"

#include <gtest/gtest.h>
#include <QTimeZone>

using namespace meridale;

TEST(DateHelpers, DateOnlyTakesTheDateOfTheReceiversOwnZone) {
  // 23:30 in Honolulu is already the next day in most device zones, and the day before in none.
  const QTimeZone honolulu("Pacific/Honolulu");
  ASSERT_TRUE(honolulu.isValid());
  const QDateTime zoned(QDate(2024, 3, 9), QTime(23, 30), honolulu);
  const QDateTime midnight = dateOnly(zoned);
  EXPECT_EQ(midnight.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(midnight.date(), QDate(2024, 3, 9));
  EXPECT_EQ(midnight.time(), QTime(0, 0));
}

TEST(DateHelpers, DateOnlyOfALocalTimeIsItsMidnight) {
  const QDateTime local(QDate(2025, 7, 1), QTime(17, 4, 5, 6), Qt::LocalTime);
  EXPECT_EQ(dateOnly(local), QDateTime(QDate(2025, 7, 1), QTime(0, 0), Qt::LocalTime));
}
