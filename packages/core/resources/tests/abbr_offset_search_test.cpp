/*
 * Runs findRelatedAbbrUTCOffsets on sample texts and compares the whole result list, order
 * included. Each case names the derived entries first and then the abbreviations of the table
 * entries that follow them. Those table entries are looked up in abbrUtcOffsets(), so the tests
 * rely on that table, which has tests of its own.
 */
#include "packages/core/resources/abbr_offset_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packages/core/resources/abbreviations_table.h"

namespace meridale {
namespace {

// The expected fields of one shifted entry. abbr is the upper-case abbreviation with the offset as
// it was read, so "gmt-3.5" gives "GMT-3:50".
struct Derived {
  const char* abbr;
  const char* offsetText;  // name is "From " + this, utcOffset is this
  std::int64_t offsetMinutes;
};

struct Case {
  const char* text;
  std::vector<Derived> derived;
  std::vector<std::string> related;  // abbreviations of the table entries that follow
};

// IST has three entries, at 330, 60 and 120 minutes. "IST+1:30" adds 90 to each, which gives 420,
// 150 and 210 in that order. The related entries of the three offsets are merged in table order:
// IRST, at 210, stands between ICT and KRAT, at 420.
TEST(AbbrOffsetSearchTest, DerivesShiftedEntriesThenRelatedOnes) {
  // For "EST+30" the hours stop at 24, so the result is -300 + 1440 = 1140, past the upper limit
  // of 840. "LINT+0" stays at 840, which is still allowed.
  const Case cases[] = {
      {"UTC+5",
       {{"UTC+5", "UTC+05", 300}},
       {"AQTT", "HMT", "MAWT", "MVT", "ORAT", "PKT", "TFT", "TJT", "TMT", "UZT", "YEKT"}},
      {"jst-2",
       {{"JST-2", "UTC+07", 420}},
       {"CXT", "DAVT", "HOVT", "ICT", "KRAT", "NOVT", "THA", "WIB"}},
      {"IST+1:30",
       {{"IST+1:30", "UTC+07", 420},
        {"IST+1:30", "UTC+02:30", 150},
        {"IST+1:30", "UTC+03:30", 210}},
       {"CXT", "DAVT", "HOVT", "ICT", "IRST", "KRAT", "NOVT", "THA", "WIB"}},
      {"EST-5:30", {{"EST-5:30", "UTC-10:30", -630}}, {}},
      {"NST+3", {{"NST+3", "UTC-00:30", -30}}, {}},
      {"  est/5  ", {{"EST+5", "UTC+00", 0}}, {"AZOST", "EGST", "GMT", "UTC", "WET"}},
      // The texts follow the exact offset the clock runs; the related entries the half hour.
      {"EST+5:20", {{"EST+5:20", "UTC+00:20", 20}}, {"AZOST", "EGST", "GMT", "UTC", "WET"}},
      {"gmt-3.5", {{"GMT-3:50", "UTC-03:50", -230}}, {"NST", "NT"}},
      {"EST+123",
       {{"EST+12:00", "UTC+07", 420}},
       {"CXT", "DAVT", "HOVT", "ICT", "KRAT", "NOVT", "THA", "WIB"}},
      // Shifted offsets past UTC−12:00..UTC+14:00 are left out.
      {"EST+30", {}, {}},
      {"LINT+0", {{"LINT+0", "UTC+14", 840}}, {"LINT"}},
      {"BIT-1", {}, {}},
      {"BST+3:30",
       {{"BST+3:30", "UTC+09:30", 570}, {"BST+3:30", "UTC+04:30", 270}},
       {"ACST", "AFT", "IRDT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<AbbrUTCOffset> found = findRelatedAbbrUTCOffsets(c.text);
    // Ends the test on a wrong count, because both loops below index found.
    ASSERT_EQ(found.size(), c.derived.size() + c.related.size());
    for (std::size_t i = 0; i < c.derived.size(); ++i) {
      const Derived& d = c.derived[i];
      EXPECT_EQ(found[i], (AbbrUTCOffset{d.abbr, std::string("From ") + d.offsetText, d.offsetText,
                                         d.offsetMinutes}));
      EXPECT_EQ(found[i].offset(), std::chrono::minutes(d.offsetMinutes));
    }
    for (std::size_t i = 0; i < c.related.size(); ++i) {
      const AbbrUTCOffset& entry = found[c.derived.size() + i];
      EXPECT_EQ(entry.abbr, c.related[i]);
      const auto* own = abbrUtcOffsets().find(entry.abbr);
      // Compares whole entries, so a related entry must be an unchanged table entry and not just
      // share the abbreviation.
      EXPECT_NE(std::find(own->begin(), own->end(), entry), own->end());
    }
  }
}

// A sign without digits is no offset, so "EST+" counts as a bare abbreviation. Letter case and
// outer spaces make no difference.
TEST(AbbrOffsetSearchTest, ABareAbbreviationGivesItsOwnEntries) {
  EXPECT_EQ(findRelatedAbbrUTCOffsets("est"), *abbrUtcOffsets().find("EST"));
  EXPECT_EQ(findRelatedAbbrUTCOffsets("EST+"), *abbrUtcOffsets().find("EST"));
  EXPECT_EQ(findRelatedAbbrUTCOffsets(" ist "), *abbrUtcOffsets().find("IST"));
  EXPECT_EQ(findRelatedAbbrUTCOffsets("est").front(),
            (AbbrUTCOffset{"EST", "Eastern Standard Time (North America)", "UTC\u221205", -300}));
}

// "Berlin" and "XYZ+1" fit the search pattern but name no key; the other texts have no leading
// letter and fail at the pattern.
TEST(AbbrOffsetSearchTest, TextWithoutAKnownAbbreviationGivesNothing) {
  for (const char* text : {"Berlin", "5", "", "   ", "+5", "XYZ+1"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(findRelatedAbbrUTCOffsets(text).empty());
  }
}

}  // namespace
}  // namespace meridale
