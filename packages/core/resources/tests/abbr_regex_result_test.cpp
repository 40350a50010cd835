/*
 * Checks how search text is split and what offsets come out. A table of texts goes through
 * fromString, with the expected minutes as plain ints that asMinutes turns into durations. Two
 * further tests cover text that does not match and a match made by a different pattern.
 */
#include "packages/core/resources/abbr_regex_result.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace meridale {
namespace {

using std::nullopt;
using std::chrono::minutes;

std::optional<minutes> asMinutes(std::optional<int> value) {
  return value ? std::optional<minutes>(*value) : nullopt;
}

// nullopt marks a part that must be unset, which differs from zero: "EST+" has no offset at all,
// while "EST+1:" has minutes "00".
struct Case {
  const char* text;
  const char* abbr;
  std::optional<int> hours;
  std::optional<const char*> minutesText;
  int sign;
  std::optional<int> exactMinutes;
  std::optional<int> roundedMinutes;
};

// The minutes separator is a range from '.' to ':', which takes in the digits but not '-'. So
// "EST+5-30" stops after the 5 and gives 300, while in "EST+123" the 3 is the separator, the
// minutes are empty and the offset is 12 * 60 = 720.
TEST(AbbrRegexResultTest, ReadsTheTypedParts) {
  const Case cases[] = {
      {"EST", "EST", nullopt, nullopt, 1, nullopt, nullopt},
      {"est", "est", nullopt, nullopt, 1, nullopt, nullopt},
      {"EST+", "EST", nullopt, nullopt, 1, nullopt, nullopt},
      {"EST+5:30", "EST", 5, "30", 1, 330, 330},
      {"EST 5", "EST", 5, nullopt, 1, 300, 300},
      {"EST/5", "EST", 5, nullopt, 1, 300, 300},
      {"EST\\5", "EST", 5, nullopt, 1, 300, 300},
      {"EST+ 5", "EST", 5, nullopt, 1, 300, 300},
      {"IST+5.3", "IST", 5, "30", 1, 330, 330},
      {"gmt-3.5", "gmt", 3, "50", -1, -230, -210},
      {"EST:30", "EST", nullopt, "30", 1, 30, 30},
      {"EST+5-30", "EST", 5, nullopt, 1, 300, 300},
      {"EST+5:20", "EST", 5, "20", 1, 320, 300},
      {"EST-5:45", "EST", 5, "45", -1, -345, -330},
      {"EST+123", "EST", 12, "00", 1, 720, 720},
      {"EST+30", "EST", 30, nullopt, 1, 1440, 1440},
      {"EST+1:", "EST", 1, "00", 1, 60, 60},
      {"UTC+5 and more", "UTC", 5, nullopt, 1, 300, 300},
      {"IST-\u00a01", "IST", 1, nullopt, -1, -60, -60},  // ECMAScript white space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = AbbrRegexResult::fromString(c.text);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->abbr, c.abbr);
    EXPECT_EQ(result->hours, c.hours);
    EXPECT_EQ(result->minutesText.has_value(), c.minutesText.has_value());
    if (c.minutesText) {
      EXPECT_EQ(*result->minutesText, *c.minutesText);
      EXPECT_EQ(result->minutes, std::stoi(*c.minutesText));
    } else {
      EXPECT_EQ(result->minutes, nullopt);
    }
    EXPECT_EQ(result->sign, c.sign);
    EXPECT_EQ(result->hasOffset(), c.exactMinutes.has_value());
    // The cap on hours shows here and not in result->hours: "EST+30" keeps 30 there, but its
    // offset is 24 * 60 = 1440.
    EXPECT_EQ(result->exactOffset, asMinutes(c.exactMinutes));
    EXPECT_EQ(result->roundedOffset, asMinutes(c.roundedMinutes));
  }
}

TEST(AbbrRegexResultTest, TextThatDoesNotBeginWithALetterDoesNotMatch) {
  for (const char* text : {"", " EST", "5", "+5", "\u00e9t\u00e9"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(AbbrRegexResult::fromString(text), nullopt);
  }
}

// The other pattern does match "12" but has no group named abbr, which fromMatch looks for before
// it reads the hours.
TEST(AbbrRegexResultTest, AMatchWithoutTheAbbreviationGroupIsInvalid) {
  const QRegularExpression other("(?<hours>\\d+)");
  try {
    AbbrRegexResult::fromMatch(other.match("12"));
    FAIL() << "expected an error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid match");
  }
}

}  // namespace
}  // namespace meridale
