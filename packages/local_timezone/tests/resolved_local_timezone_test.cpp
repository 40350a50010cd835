/*
 * Pins down the text forms, the offset formatting and the equality of the two zone kinds, using
 * directly built objects and no device access.
 */
#include "packages/local_timezone/resolved_local_timezone.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

TEST(ResolvedLocalTimezoneTest, NamedTextFormShowsOnlyWhatDiffers) {
  EXPECT_EQ(NamedLocalTimezone("Europe/Kiev", "Europe/Kiev", "Europe/Kyiv").toString(),
            "NamedLocalTimezone(Europe/Kyiv, name: Europe/Kiev)");
  EXPECT_EQ(NamedLocalTimezone("Asia/Tokyo", "Asia/Tokyo", "Asia/Tokyo").toString(),
            "NamedLocalTimezone(Asia/Tokyo)");
  // One-letter values make raw differ from name while name equals the canonical id, so only the
  // raw part is added.
  EXPECT_EQ(NamedLocalTimezone("r", "n", "n").toString(), "NamedLocalTimezone(n, raw: r)");
}

// The two negative second values mark the edge: -30 s truncates to zero minutes and loses its
// sign, -90 s keeps one whole minute and its minus.
TEST(ResolvedLocalTimezoneTest, Iso8601TruncatesToWholeMinutes) {
  const std::pair<microseconds, const char*> cases[] = {
      {minutes(330), "+05:30"}, {minutes(-210), "-03:30"}, {seconds(0), "+00:00"},
      {seconds(-30), "+00:00"}, {seconds(-90), "-00:01"},  {minutes(765), "+12:45"},
  };
  for (const auto& [offset, text] : cases) {
    EXPECT_EQ(OffsetLocalTimezone("GMT+0530", offset).iso8601(), text);
  }
  // The one-hour offset disagrees with the raw name on purpose, which shows that the printed
  // offset comes from the field.
  EXPECT_EQ(OffsetLocalTimezone("GMT+0530", minutes(60)).toString(),
            "OffsetLocalTimezone(offset: +01:00, prefix: GMT, raw: GMT+0530)");
}

TEST(ResolvedLocalTimezoneTest, EqualityComparesKindAndFields) {
  const NamedLocalTimezone kiev("Europe/Kiev", "Europe/Kiev", "Europe/Kyiv");
  const NamedLocalTimezone kyiv("Europe/Kyiv", "Europe/Kyiv", "Europe/Kyiv");
  EXPECT_EQ(kiev, NamedLocalTimezone("Europe/Kiev", "Europe/Kiev", "Europe/Kyiv"));
  EXPECT_EQ(kiev.hash(), NamedLocalTimezone("Europe/Kiev", "Europe/Kiev", "Europe/Kyiv").hash());
  // Both have the canonical id Europe/Kyiv, but name and raw differ, and that is enough to make
  // them unequal.
  EXPECT_FALSE(kiev == kyiv);

  const OffsetLocalTimezone offset("GMT", minutes(0));
  // The raw text is the same on both sides, so the difference in kind decides.
  EXPECT_FALSE(offset == NamedLocalTimezone("GMT", "GMT", "Etc/GMT"));
  EXPECT_FALSE(offset == OffsetLocalTimezone("GMT", minutes(60)));

  EXPECT_TRUE(sameZone(nullptr, nullptr));
  EXPECT_FALSE(sameZone(nullptr, std::make_shared<OffsetLocalTimezone>(offset)));
}

}  // namespace
}  // namespace meridale
