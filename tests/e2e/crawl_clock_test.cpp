// The clock the crawl runs its programs at, from the values its script passes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/e2e/crawl_clock.h"

namespace meridale::e2e {
namespace {

const QDateTime kNow = QDateTime::fromString("2026-12-18T07:50:00Z", Qt::ISODate);

TEST(CrawlClock, AStartTimeOrSecondsAheadGiveTheOffsetAndNeitherTheRealClock) {
  const struct {
    const char* start;
    const char* ahead;
    qint64 seconds;
  } cases[] = {
      {"", "", 0},
      {"", "10800", 10800},
      {"", "-3600", -3600},
      // A start wins over seconds ahead; its offset counts, and it may lie in the past.
      {"2026-12-18T10:50:00Z", "60", 3 * 3600},
      {"2026-12-18T10:50:00+01:00", "", 2 * 3600},
      {"2026-12-17T07:50:00Z", "", -24 * 3600},
  };
  for (const auto& c : cases)
    EXPECT_EQ(crawlClockAheadSeconds(c.start, c.ahead, kNow), c.seconds)
        << "start " << c.start << ", ahead " << c.ahead;
}

TEST(CrawlClock, AValueItCannotReadFailsInsteadOfCrawlingAtTheRealClock) {
  for (const auto& [start, ahead] : {std::pair{"tomorrow", ""}, {"2026-12-18T10:50:00", ""},
                                     {"", "3h"}, {"", "1.5"}})
    EXPECT_THROW(crawlClockAheadSeconds(start, ahead, kNow), std::invalid_argument)
        << "start " << start << ", ahead " << ahead;
}

TEST(CrawlClock, TheSummaryTellsTheProgramsHourInUtcAndInTheUsersZone) {
  EXPECT_EQ(describeCrawlClock(0, kNow, "America/New_York"),
            "program clock 2026-12-18 07:50 UTC (real clock), 02:50 in America/New_York");
  EXPECT_EQ(describeCrawlClock(-(3 * 3600 + 30 * 60), kNow, "Asia/Tokyo"),
            "program clock 2026-12-18 04:20 UTC (real clock -3 h 30 min), 13:20 in Asia/Tokyo");
}

}  // namespace
}  // namespace meridale::e2e
