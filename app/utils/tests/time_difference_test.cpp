/*
 * Checks the gap between two zones at an instant and its two forms: decimal hours and signed clock
 * text. The text depends on stored settings, so the formatting tests write to a settings box in a
 * temporary folder and wait for each write before they format.
 */
#include "app/utils/time_difference.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "packages/zones/fixed_offset_zone.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;

TEST(TimeDifferenceTest, SecondMinusFirstAtTheInstant) {
  ZoneDatabase::load();
  const auto newYork = ZoneDatabase::current().zone("America/New_York");
  const auto kolkata = ZoneDatabase::current().zone("Asia/Kolkata");
  const std::int64_t january = 1767225600000;  // 2026-01-01 UTC
  const std::int64_t july = 1782864000000;     // 2026-07-01 UTC
  // New York is at -5h in January and -4h in July while Kolkata stays at +5:30, so the same pair
  // differs by an hour.
  EXPECT_EQ(timeDifference(*newYork, *kolkata, january), 10h + 30min);
  EXPECT_EQ(timeDifference(*newYork, *kolkata, july), 9h + 30min);
  EXPECT_EQ(timeDifference(*kolkata, *newYork, july), -(9h + 30min));
}

TEST(TimeDifferenceTest, HoursDropSecondsAndTruncateTowardZero) {
  // Whole minutes are taken before dividing by 60: 5:45:30 becomes 345 minutes, so 5.75. For -(9h
  // + 59s) rounding down would give -541 minutes; cutting toward zero gives -9.0.
  const std::pair<std::chrono::seconds, double> cases[] = {
      {5h + 45min + 30s, 5.75}, {-(3h + 30min), -3.5},
      {-45min, -0.75},          {30s, 0.0},
      {-(9h + 59s), -9.0},      {14h, 14.0}};
  for (const auto& [difference, hours] : cases) {
    EXPECT_DOUBLE_EQ(calculateDurationDifference(difference), hours) << difference.count();
  }
}

class FormatDurationDifferenceTest : public ::testing::Test {
 protected:
  SettingsBox settings() { return SettingsBox(*QCoro::waitFor(store.openBox("settings"))); }
  QTemporaryDir dir{test::tempRoot() + "/duration-XXXXXX"};
  // Declared after dir, so the store is destroyed before its folder is removed.
  BoxStore store{dir.path()};
};

TEST_F(FormatDurationDifferenceTest, ClockTextInTheStoredLanguagesDigits) {
  auto box = settings();
  // The sign comes from the full seconds: -59 s shows no minutes but still has its minus.
  const std::pair<std::chrono::seconds, const char*> latin[] = {
      {5h + 30min, "+5:30"}, {-30min, "-0:30"},       {30s, "+0:00"},
      {-59s, "-0:00"},       {13h + 45min, "+13:45"}, {-(10h + 5min), "-10:05"}};
  for (const auto& [difference, text] : latin) {
    EXPECT_EQ(formatDurationDifference(difference, box), text) << difference.count();
  }
  QCoro::waitFor(box.set(SettingsBox::kLocalePreference, "hi"));
  EXPECT_EQ(formatDurationDifference(5h + 30min, box), QString::fromUtf8("+\u096B:\u0969\u0966"));
  QCoro::waitFor(box.set(SettingsBox::kUseNativeDigits, false));
  EXPECT_EQ(formatDurationDifference(5h + 30min, box), "+5:30");
}

TEST_F(FormatDurationDifferenceTest, ZeroIsNoDifferenceUnlessZeroIsAsked) {
  auto box = settings();
  QCoro::waitFor(box.set(SettingsBox::kLocalePreference, "en"));
  EXPECT_EQ(formatDurationDifference(0s, box), "No Difference");
  QCoro::waitFor(box.set(SettingsBox::kShowZeroForNoDiff, true));
  QCoro::waitFor(box.set(SettingsBox::kLocalePreference, "hi"));
  // Zero has no sign, and its digits stay Latin even with "hi" stored.
  EXPECT_EQ(formatDurationDifference(0s, box), "0:00");
}

}  // namespace
}  // namespace meridale
